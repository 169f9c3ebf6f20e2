#pragma once
// Measures the sound tests take of a recording: peak and RMS levels, a loudness figure in the
// manner of loudness meters (K-weighting, 400 ms blocks, absolute and relative gates), the
// silence at either end, a short-time envelope, a pitch track, and how periodic a track is.
// Samples are floats, full scale 1.0.
#include <string>
#include <vector>

namespace soundtest {

struct Clip {
    int rate = 0;
    int channels = 0;
    std::vector<float> samples;  // interleaved
    bool ok() const { return rate > 0 && channels > 0 && !samples.empty(); }
    double seconds() const { return ok() ? double(samples.size()) / channels / rate : 0; }
};

// A WAV file through SDL's loader, as floats; empty (ok() false) when it cannot be read.
Clip readWav(const std::string& path);
// The mono mix of a clip's channels.
std::vector<float> mono(const Clip& clip);

double peak(const std::vector<float>& x);  // largest magnitude
double rms(const std::vector<float>& x);
double decibels(double amplitude);  // 20 log10, -200 for 0

// Integrated loudness of a mono signal in LUFS: K-weighted (a high shelf of +4 dB above
// about 1.7 kHz and a high-pass at 38 Hz), mean square over 400 ms blocks every 100 ms,
// blocks under -70 LUFS and then those 10 LU under the mean of the rest left out.
double loudness(const std::vector<float>& x, int rate);

// How long the signal stays quiet at its start and at its end, in seconds: the run of 5 ms
// windows whose RMS is more than `belowRms` dB under the whole signal's RMS.
struct Edges {
    double lead = 0, trail = 0;
};
Edges quietEdges(const std::vector<float>& x, int rate, double belowRms = 40);

// The signal through a fourth-order low-pass filter at `hz` (two second-order sections).
std::vector<float> lowPass(const std::vector<float>& x, int rate, double hz);

// The RMS of each `frameSeconds` frame.
std::vector<double> envelope(const std::vector<float>& x, int rate, double frameSeconds);
// The frequency of each `frameSeconds` frame (the mean of its cycles, measured between
// upward zero crossings); 0 for a frame without two crossings.
std::vector<double> pitchTrack(const std::vector<float>& x, int rate, double frameSeconds);

// How strongly a track repeats with one period: the highest normalized autocorrelation of
// the track (less its mean) at any lag beyond its first fall below zero, up to `maxLag`
// frames. Near 1 for a steady pulse, low for an irregular one.
double periodicity(const std::vector<double>& track, size_t maxLag);

// The samples of the frames from `from` to `to` seconds.
std::vector<float> slice(const std::vector<float>& x, int rate, double from, double to);

}  // namespace soundtest
