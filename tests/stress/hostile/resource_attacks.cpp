// The attacks on the hub's memory and connections (see resource_attacks.h).
#include "resource_attacks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <png.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "platform/base/base64.h"
#include "platform/base/percent.h"

namespace hostile {
namespace {

void appendBe32(std::string& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) out += char((v >> shift) & 0xFF);
}

void appendChunk(std::string& out, const char* type, const std::string& data) {
    appendBe32(out, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    appendBe32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

}  // namespace

std::string pictureBomb(int width, int height) {
    std::string header;
    appendBe32(header, uint32_t(width));
    appendBe32(header, uint32_t(height));
    header += std::string("\x01\x00\x00\x00\x00", 5);  // one bit, grey, deflate, no filter, not interlaced
    // Every row: filter "none" and width bits of zero, deflated a row at a time.
    const std::vector<unsigned char> row(1 + (size_t(width) + 7) / 8, 0);
    z_stream z{};
    deflateInit(&z, Z_BEST_COMPRESSION);
    std::string data;
    unsigned char out[1 << 16];
    for (int y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = last ? nullptr : const_cast<unsigned char*>(row.data());
        z.avail_in = last ? 0 : uInt(row.size());
        do {
            z.next_out = out;
            z.avail_out = sizeof out;
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            data.append(reinterpret_cast<char*>(out), sizeof out - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", data);
    appendChunk(png, "IEND", "");
    return png;
}

std::string noisePicture(int width, int height, unsigned seed) {
    std::vector<unsigned char> pixels(size_t(width) * height * 3);
    std::mt19937 random(seed);
    for (auto& p : pixels) p = static_cast<unsigned char>(random());
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    png_alloc_size_t size = 0;
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr)) return {};
    out.resize(size);
    return out;
}

client::Reply uploadPicture(const Address& address, const std::string& picture) {
    client::HttpClient http(address.host, address.port);
    return http.request("POST", "/3/image.xml",
                        "image=" + platform::percentEncode(platform::base64Encode(picture)) + "&type=base64",
                        {{"Content-Type", "application/x-www-form-urlencoded"}});
}

SilentConnection::SilentConnection(const Address& address, const std::string& bytes) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    int smallest = 1;  // the kernel rounds it up to its minimum
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &smallest, sizeof smallest);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(address.port);
    ::inet_pton(AF_INET, address.host.c_str(), &to.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) return;
    connected_ = true;
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
    }
}

SilentConnection::~SilentConnection() {
    if (fd_ >= 0) ::close(fd_);
}

size_t SilentConnection::drain(std::chrono::milliseconds timeout, bool& ended) {
    ended = false;
    size_t total = 0;
    if (fd_ < 0) return 0;
    int roomy = 1 << 20;  // reading now: a window large enough to take the rest at once
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &roomy, sizeof roomy);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[1 << 16];
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return total;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0) return total;
        ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n <= 0) {
            ended = true;
            return total;
        }
        total += size_t(n);
    }
}

}  // namespace hostile
