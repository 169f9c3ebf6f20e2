/*
 * Turns a recording into figures that tests can compare with limits. readWav decodes a file into
 * interleaved floats and mono folds them into the single channel that the filters and time-based
 * measures expect. Loudness and low-pass filtering run that signal through second-order sections
 * built afresh for each call, so no state carries over between calls. The envelope and the pitch
 * track reduce it to one value per frame, and periodicity then looks for a repeating pattern in
 * such a track.
 */
#include "sound_measures.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace soundtest {
namespace {

constexpr double kPi = 3.14159265358979323846;

// One second-order section, direct form I.
struct Biquad {
    double b0, b1, b2, a1, a2;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    double step(double x) {
        double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older values are moved first; the other way round, x2 and y2 would receive the new
        // sample.
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// Divides by a0 because step() assumes that coefficient is 1.
Biquad normalized(double b0, double b1, double b2, double a0, double a1, double a2) {
    return {b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// The two stages of the K-weighting filter for any sample rate, from their analogue
// parameters (centre or corner frequency, gain, Q) by the bilinear transform.
Biquad highShelf(int rate) {
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    // `a` is the square root of the shelf's gain: 10^(4/40) is about 1.259, and its square, 1.585,
    // is +4 dB. Low frequencies pass with gain 1.
    const double a = std::pow(10.0, gainDb / 40), w0 = 2 * kPi * f0 / rate;
    const double alpha = std::sin(w0) / (2 * q), c = std::cos(w0), s = 2 * std::sqrt(a) * alpha;
    return normalized(a * ((a + 1) + (a - 1) * c + s), -2 * a * ((a - 1) + (a + 1) * c),
                      a * ((a + 1) + (a - 1) * c - s), (a + 1) - (a - 1) * c + s, 2 * ((a - 1) - (a + 1) * c),
                      (a + 1) - (a - 1) * c - s);
}

Biquad highPass(int rate) {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double w0 = 2 * kPi * f0 / rate, alpha = std::sin(w0) / (2 * q), c = std::cos(w0);
    // The three b coefficients add up to 0, so a constant offset in the signal is removed.
    return normalized((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

// Passes a constant level with gain 1. `hz` has to stay below half the sample rate, as beyond it
// sin(w0) turns negative and the section becomes unstable.
Biquad lowPassSection(int rate, double hz) {
    const double w0 = 2 * kPi * hz / rate, alpha = std::sin(w0) / (2 * 0.7071067811865476), c = std::cos(w0);
    return normalized((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

double meanSquare(const std::vector<double>& x, size_t from, size_t to) {
    double sum = 0;
    for (size_t i = from; i < to; ++i) sum += x[i] * x[i];
    return to > from ? sum / double(to - from) : 0;
}

}  // namespace

Clip readWav(const std::string& path) {
    // Rate and channels stay 0 until the last step, so each early return hands back a clip whose
    // ok() is false.
    Clip clip;
    SDL_AudioSpec format;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path.c_str(), &format, &buffer, &length)) return clip;
    SDL_AudioCVT cvt;
    // Source and target share channels and rate, so the sample format changes but the timing does
    // not.
    if (SDL_BuildAudioCVT(&cvt, format.format, format.channels, format.freq, AUDIO_F32SYS, format.channels,
                          format.freq) < 0) {
        SDL_FreeWAV(buffer);
        return clip;
    }
    // SDL converts in place, so the buffer must have room for the result: 1000 bytes of 16-bit
    // samples become 2000 bytes of floats.
    std::vector<Uint8> work(size_t(length) * std::max(cvt.len_mult, 1));
    std::copy(buffer, buffer + length, work.begin());
    SDL_FreeWAV(buffer);
    cvt.buf = work.data();
    cvt.len = int(length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0) return clip;
    // len_cvt is set by the conversion; without one the data is already float and keeps its
    // length.
    const size_t bytes = cvt.needed ? size_t(cvt.len_cvt) : length;
    clip.samples.resize(bytes / sizeof(float));
    std::copy_n(work.data(), clip.samples.size() * sizeof(float),
                reinterpret_cast<Uint8*>(clip.samples.data()));
    clip.rate = format.freq;
    clip.channels = format.channels;
    return clip;
}

std::vector<float> mono(const Clip& clip) {
    // Also covers an empty clip with 0 channels, which would otherwise divide by zero.
    if (clip.channels <= 1) return clip.samples;
    std::vector<float> out(clip.samples.size() / size_t(clip.channels));
    for (size_t f = 0; f < out.size(); ++f) {
        float sum = 0;
        for (int c = 0; c < clip.channels; ++c) sum += clip.samples[f * size_t(clip.channels) + size_t(c)];
        out[f] = sum / float(clip.channels);
    }
    return out;
}

double peak(const std::vector<float>& x) {
    double p = 0;
    for (float v : x) p = std::max(p, double(std::fabs(v)));
    return p;
}

double rms(const std::vector<float>& x) {
    double sum = 0;
    for (float v : x) sum += double(v) * v;
    return x.empty() ? 0 : std::sqrt(sum / double(x.size()));
}

// The floor of -200 keeps silence finite, so levels can still be subtracted and compared. An
// amplitude of 0.5 gives -6.02.
double decibels(double amplitude) { return amplitude > 0 ? 20 * std::log10(amplitude) : -200; }

double loudness(const std::vector<float>& x, int rate) {
    Biquad shelf = highShelf(rate), pass = highPass(rate);
    std::vector<double> k(x.size());
    for (size_t i = 0; i < x.size(); ++i) k[i] = pass.step(shelf.step(x[i]));
    // At 48000 Hz a block is 19200 samples and starts every 4800, so neighbours overlap by three
    // quarters. A signal shorter than one block yields no blocks and ends at -200.
    const size_t block = size_t(0.4 * rate), hop = size_t(0.1 * rate);
    std::vector<double> blocks;
    for (size_t at = 0; at + block <= k.size(); at += hop) blocks.push_back(meanSquare(k, at, at + block));
    auto lufs = [](double ms) { return ms > 0 ? -0.691 + 10 * std::log10(ms) : -200.0; };
    // The gate is compared in LUFS, but the average is taken over mean squares, since averaging
    // decibels would understate the loud blocks.
    auto gatedMean = [&](double gate) {
        double sum = 0;
        size_t n = 0;
        for (double b : blocks)
            if (lufs(b) > gate) sum += b, ++n;
        return n ? sum / double(n) : 0.0;
    };
    const double relative = lufs(gatedMean(-70)) - 10;
    // If the first pass gives -20, blocks must exceed -30. If it gives -65, the relative gate
    // would be -75, so the absolute -70 holds.
    return lufs(gatedMean(std::max(relative, -70.0)));
}

Edges quietEdges(const std::vector<float>& x, int rate, double belowRms) {
    // The default of 40 dB makes the threshold a hundredth of the RMS. For pure silence it is 0,
    // and since the test is strictly less, no window counts as quiet.
    const double threshold = rms(x) * std::pow(10.0, -belowRms / 20);
    const size_t window = std::max<size_t>(1, size_t(0.005 * rate));
    const size_t windows = x.size() / window;
    auto quiet = [&](size_t w) {
        double sum = 0;
        for (size_t i = w * window; i < (w + 1) * window; ++i) sum += double(x[i]) * x[i];
        return std::sqrt(sum / double(window)) < threshold;
    };
    Edges e;
    // The trailing run stops at the windows the leading run has counted, so none is counted twice
    // and the unsigned index cannot wrap.
    size_t lead = 0, trail = 0;
    while (lead < windows && quiet(lead)) ++lead;
    while (trail < windows - lead && quiet(windows - 1 - trail)) ++trail;
    e.lead = double(lead * window) / rate;
    // Windows are laid out from the first sample, so the leftover at the end is added unmeasured:
    // 48100 samples at 48000 Hz leave 100, about 2 ms.
    e.trail = double(trail * window + x.size() % window) / rate;
    return e;
}

std::vector<float> lowPass(const std::vector<float>& x, int rate, double hz) {
    // Each section needs its own history, because the second filters the output of the first.
    Biquad first = lowPassSection(rate, hz), second = lowPassSection(rate, hz);
    std::vector<float> out(x.size());
    for (size_t i = 0; i < x.size(); ++i) out[i] = float(second.step(first.step(x[i])));
    return out;
}

std::vector<double> envelope(const std::vector<float>& x, int rate, double frameSeconds) {
    const size_t frame = std::max<size_t>(1, size_t(frameSeconds * rate));
    std::vector<double> out;
    // An incomplete last frame is dropped. At 44100 Hz, 5 ms is 220.5 samples, cut to 220.
    for (size_t at = 0; at + frame <= x.size(); at += frame) {
        double sum = 0;
        for (size_t i = at; i < at + frame; ++i) sum += double(x[i]) * x[i];
        out.push_back(std::sqrt(sum / double(frame)));
    }
    return out;
}

std::vector<double> pitchTrack(const std::vector<float>& x, int rate, double frameSeconds) {
    // Upward zero crossings, placed between samples by linear interpolation.
    std::vector<double> crossings;
    // Samples of -0.25 and 0.75 put the crossing at i + 0.25. Whole-sample positions would be
    // coarse: at 48000 Hz a cycle of 16 samples is 3000 Hz, one of 17 is 2824 Hz.
    for (size_t i = 0; i + 1 < x.size(); ++i)
        if (x[i] < 0 && x[i + 1] >= 0)
            crossings.push_back(double(i) + double(-x[i]) / double(x[i + 1] - x[i]));
    const size_t frame = std::max<size_t>(1, size_t(frameSeconds * rate));
    std::vector<double> out(x.size() / frame, 0.0);
    std::vector<int> cycles(out.size(), 0);
    for (size_t c = 0; c + 1 < crossings.size(); ++c) {
        const size_t f = size_t(crossings[c]) / frame;
        // Each cycle belongs to the frame it starts in. Crossings ascend, so the first one past
        // the last whole frame ends the work.
        if (f >= out.size()) break;
        out[f] += double(rate) / (crossings[c + 1] - crossings[c]);
        ++cycles[f];
    }
    // Fewer than two cycles give no dependable mean, so 0 marks the frame as having no pitch.
    for (size_t f = 0; f < out.size(); ++f) out[f] = cycles[f] >= 2 ? out[f] / cycles[f] : 0;
    return out;
}

double periodicity(const std::vector<double>& track, size_t maxLag) {
    if (track.size() < 4) return 0;
    const double mean = std::accumulate(track.begin(), track.end(), 0.0) / double(track.size());
    std::vector<double> d(track.size());
    for (size_t i = 0; i < d.size(); ++i) d[i] = track[i] - mean;
    const double energy = std::inner_product(d.begin(), d.end(), d.begin(), 0.0);
    // A constant track has no variation to correlate, and dividing by its energy would be dividing
    // by zero.
    if (energy <= 0) return 0;
    // At least half the track still overlaps its shifted copy at the largest lag.
    maxLag = std::min(maxLag, d.size() / 2);
    double best = 0;
    // Small lags correlate highly in a smooth track whether or not it repeats, so nothing counts
    // until the correlation has gone negative. A track of 100 values alternating 1 and 0 falls at
    // lag 1 and scores 0.98 at lag 2.
    bool fell = false;
    for (size_t lag = 1; lag <= maxLag; ++lag) {
        double r = 0;
        for (size_t i = 0; i + lag < d.size(); ++i) r += d[i] * d[i + lag];
        r /= energy;
        if (r < 0) fell = true;
        if (fell) best = std::max(best, r);
    }
    return best;
}

std::vector<float> slice(const std::vector<float>& x, int rate, double from, double to) {
    // Negative times are raised to 0 before the cast, as a negative double does not convert to
    // size_t. Times past the end are clamped, and a reversed range gives an empty result.
    const size_t a = std::min(x.size(), size_t(std::max(0.0, from) * rate));
    const size_t b = std::min(x.size(), size_t(std::max(0.0, to) * rate));
    return b > a ? std::vector<float>(x.begin() + long(a), x.begin() + long(b)) : std::vector<float>{};
}

}  // namespace soundtest
