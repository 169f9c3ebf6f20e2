#pragma once
// A gzip bomb for tests of HTTP clients: a valid gzip stream of about a thousandth of its
// decoded size, made in milliseconds. One block of zeros is compressed with a full flush (so
// the compressed block stands alone), repeated, and closed with a trailer computed for the
// whole. Needs zlib (ZLIB::ZLIB) in the test's link.
#include <zlib.h>

#include <cstdint>
#include <string>

namespace testsupport {

// Gzip bytes that decode to `mebibytes` MiB of zeros (at least one).
inline std::string gzipBomb(size_t mebibytes) {
    constexpr size_t kBlock = 1 << 20;
    const std::string zeros(kBlock, '\0');
    z_stream z{};
    deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);  // 15 + 16: gzip wrapper
    auto deflateSome = [&z](const std::string& in, int flush) {
        std::string out(deflateBound(&z, in.size()) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
        z.avail_in = static_cast<uInt>(in.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, flush);
        out.resize(out.size() - z.avail_out);
        return out;
    };
    std::string bomb = deflateSome(zeros, Z_FULL_FLUSH);  // the gzip header and the first block
    const std::string block = deflateSome(zeros, Z_FULL_FLUSH);
    std::string end = deflateSome({}, Z_FINISH);  // the last (empty) block, then the trailer
    deflateEnd(&z);
    end.resize(end.size() - 8);  // the trailer of two blocks; replaced by that of the whole

    const uLong blockCrc = crc32(0, reinterpret_cast<const Bytef*>(zeros.data()), kBlock);
    uLong crc = blockCrc;
    for (size_t i = 1; i < mebibytes; ++i) {
        bomb += block;
        crc = crc32_combine(crc, blockCrc, kBlock);
    }
    bomb += end;
    const uint64_t size = static_cast<uint64_t>(mebibytes < 1 ? 1 : mebibytes) * kBlock;
    for (uint64_t v : {static_cast<uint64_t>(crc), size})  // both little-endian, 32 bits
        for (int i = 0; i < 4; ++i) bomb += static_cast<char>((v >> (8 * i)) & 0xff);
    return bomb;
}

}  // namespace testsupport
