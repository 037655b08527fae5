// BMP writer and reader. Every number in the headers is little-endian and is
// read and written byte by byte, so the code does not depend on the host.
#include "image/bmp.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// Defined only where SSE2 is certain (any x64 build, or a compiler that announces it); elsewhere
// PackRow24 runs its scalar loops alone.
#define KIVO_BMP_SSE2 1
#endif

namespace kivo::image {
namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr uint32_t kFileHeaderBytes = 14;
constexpr uint32_t kInfoHeaderBytes = 40;

// Low byte first whatever the host's order, with no alignment needed, since fields sit at offsets
// such as 2 and 10.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t Get16(const uint8_t* p) { return p[0] | (uint32_t{p[1]} << 8); }

uint32_t Get32(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Rows pad to a multiple of four bytes: width 5 has 15 colour bytes, (15 + 3) & ~3 = 16 in all;
// width 4 needs none.
size_t Stride24(int width) { return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3}; }

// A zero, negative or oversized side makes Bmp24FileSize return 0, which EncodeInto takes as
// failure.
bool ValidSide(int v) { return v >= 1 && v <= kMaxBmpDimension; }

#if KIVO_BMP_SSE2
// Four pixels to their 12 bytes of B,G,R in the low bytes of the result.
inline __m128i Pack4(__m128i v) {
    // lo24 keeps a half's first pixel, bytes 0-2; the 8-bit shift moves the second pixel's colour
    // from bytes 4-6 to 3-5, which hi24 keeps, so both alphas drop out.
    const __m128i lo24 = _mm_set1_epi64x(0xFFFFFF);
    const __m128i hi24 = _mm_set1_epi64x(0xFFFFFF000000);
    // Each 64-bit half: its two pixels' six colour bytes, side by side.
    const __m128i x =
        _mm_or_si128(_mm_and_si128(v, lo24), _mm_and_si128(_mm_srli_epi64(v, 8), hi24));
    // The low half's six bytes stay at 0-5 and the high half's move to 6-11, leaving bytes 12-15
    // zero for the next group.
    return _mm_or_si128(_mm_move_epi64(x), _mm_slli_si128(_mm_srli_si128(x, 8), 6));
}
#endif

// Packs `count` 0xAARRGGBB pixels into B,G,R triples: sixteen pixels to three
// 16-byte stores with SSE2, four to three 32-bit words otherwise; both several
// times faster than storing byte by byte.
void PackRow24(const uint32_t* src, int count, uint8_t* dst) {
    int i = 0;
#if KIVO_BMP_SSE2
    // Sixteen pixels make exactly 48 bytes, so the three stores never write past the row's colour
    // bytes.
    for (; i + 16 <= count; i += 16) {
        auto load = [src, i](int k) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i + k));
        };
        const __m128i a = Pack4(load(0)), b = Pack4(load(4)), c = Pack4(load(8)),
                      d = Pack4(load(12));
        __m128i* out = reinterpret_cast<__m128i*>(dst);
        // The four 12-byte groups are cut across three stores: a with b's first 4 bytes, b's other
        // 8 with c's first 8, c's last 4 with all of d.
        _mm_storeu_si128(out, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(out + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(out + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
        dst += 48;
    }
#endif
    for (; i + 4 <= count; i += 4) {
        const uint32_t a = src[i], b = src[i + 1], c = src[i + 2], d = src[i + 3];
        // w0 is a's three colour bytes and b's blue; w1 b's green and red with c's blue and green;
        // w2 c's red and d's three.
        const uint32_t w0 = (a & 0xFFFFFFu) | (b << 24);
        const uint32_t w1 = ((b >> 8) & 0xFFFFu) | (c << 16);
        const uint32_t w2 = ((c >> 16) & 0xFFu) | (d << 8);
        // The words are built in little-endian byte order; BMP is little-endian.
        uint8_t bytes[12];
        Put32(bytes, w0);
        Put32(bytes + 4, w1);
        Put32(bytes + 8, w2);
        std::memcpy(dst, bytes, 12);
        dst += 12;
    }
    for (; i < count; ++i) {
        const uint32_t p = src[i];
        dst[0] = static_cast<uint8_t>(p);
        dst[1] = static_cast<uint8_t>(p >> 8);
        dst[2] = static_cast<uint8_t>(p >> 16);
        dst += 3;
    }
}

// Serves both the vector and string overloads; a bad side, null pixels or a pitch shorter than the
// width leave the buffer empty and return false.
template <class Bytes>
bool EncodeInto(ConstPixelBuffer src, Bytes& out) {
    const size_t size = Bmp24FileSize(src.width, src.height);
    if (size == 0 || src.pixels == nullptr || src.pitch < src.width) {
        out.clear();
        return false;
    }
    out.resize(size);
    EncodeBmp24To(src, reinterpret_cast<uint8_t*>(out.data()));
    return true;
}

BmpReadResult Fail(std::string why) {
    BmpReadResult r;
    r.error = std::move(why);
    return r;
}

}  // namespace

// A 5 x 2 image adds 16 * 2 = 32 bytes of rows to kBmpHeaderBytes.
size_t Bmp24FileSize(int width, int height) {
    if (!ValidSide(width) || !ValidSide(height)) return 0;
    return kBmpHeaderBytes + Stride24(width) * static_cast<size_t>(height);
}

// Checks nothing: dest must already have Bmp24FileSize bytes and the sides must be valid, as
// EncodeInto ensures.
void EncodeBmp24To(ConstPixelBuffer src, uint8_t* dest) {
    const size_t stride = Stride24(src.width);
    const size_t imageBytes = stride * static_cast<size_t>(src.height);
    uint8_t* h = dest;
    h[0] = 'B';
    h[1] = 'M';
    Put32(h + 2, static_cast<uint32_t>(kBmpHeaderBytes + imageBytes));
    Put32(h + 6, 0);  // two reserved words
    Put32(h + 10, static_cast<uint32_t>(kBmpHeaderBytes));
    uint8_t* i = h + kFileHeaderBytes;
    Put32(i + 0, kInfoHeaderBytes);
    Put32(i + 4, static_cast<uint32_t>(src.width));
    Put32(i + 8, static_cast<uint32_t>(src.height));  // positive: bottom row first
    Put16(i + 12, 1);                                 // planes
    Put16(i + 14, 24);                                // bits per pixel
    Put32(i + 16, kBiRgb);
    Put32(i + 20, static_cast<uint32_t>(imageBytes));
    Put32(i + 24, 0);  // horizontal resolution: unknown
    Put32(i + 28, 0);  // vertical resolution: unknown
    Put32(i + 32, 0);  // colours used: none (no palette)
    Put32(i + 36, 0);  // important colours: all

    // Width 5 leaves 16 - 15 = 1 byte per row, zeroed because the destination may hold earlier
    // bytes.
    const size_t pad = stride - static_cast<size_t>(src.width) * 3;
    uint8_t* row = dest + kBmpHeaderBytes;
    // A positive height in the header means the bottom row is stored first, so the source is
    // walked from its last row up.
    for (int y = src.height - 1; y >= 0; --y) {
        PackRow24(src.row(y), src.width, row);
        std::memset(row + stride - pad, 0, pad);
        row += stride;
    }
}

bool EncodeBmp24(ConstPixelBuffer src, std::vector<uint8_t>& out) { return EncodeInto(src, out); }
bool EncodeBmp24(ConstPixelBuffer src, std::string& out) { return EncodeInto(src, out); }

// Fields are read only from the first size bytes in hand, while sizes and pixel data are checked
// against the whole file of fileSize bytes.
BmpHeader ReadBmpHeader(const uint8_t* data, size_t size, uint64_t fileSize) {
    BmpHeader h;
    auto fail = [&h](std::string why) {
        h.error = std::move(why);
        return h;
    };
    // Bytes that are both in the file and in hand.
    const uint64_t have = data == nullptr ? 0 : std::min<uint64_t>(size, fileSize);
    // 18 bytes: the file header plus the info header's own size field, read just below.
    if (have < kFileHeaderBytes + 4) {
        return fail("file too short for a bitmap header (" + std::to_string(fileSize) + " bytes)");
    }
    if (data[0] != 'B' || data[1] != 'M') return fail("not a bitmap file: no \"BM\" signature");
    const uint32_t offBits = Get32(data + 10);
    const uint32_t infoSize = Get32(data + kFileHeaderBytes);
    if (infoSize < kInfoHeaderBytes) {
        return fail("unsupported bitmap info header of " + std::to_string(infoSize) +
                    " bytes (need 40 or more)");
    }
    // The declared info header must fit in the file, and its 40 basic bytes must be in hand before
    // they are read.
    if (uint64_t{kFileHeaderBytes} + infoSize > fileSize ||
        uint64_t{kFileHeaderBytes} + kInfoHeaderBytes > have) {
        return fail("bitmap info header is truncated");
    }
    const uint8_t* info = data + kFileHeaderBytes;
    const int32_t width = static_cast<int32_t>(Get32(info + 4));
    const int32_t rawHeight = static_cast<int32_t>(Get32(info + 8));
    const uint32_t planes = Get16(info + 12);
    const uint32_t bitCount = Get16(info + 14);
    const uint32_t compression = Get32(info + 16);

    // int64 so that negating INT32_MIN is harmless.
    const int64_t height = rawHeight < 0 ? -int64_t{rawHeight} : int64_t{rawHeight};
    if (width <= 0 || height == 0) {
        return fail("bitmap has no pixels (" + std::to_string(width) + " x " +
                    std::to_string(rawHeight) + ")");
    }
    if (width > kMaxBmpDimension || height > kMaxBmpDimension) {
        return fail("bitmap too large (" + std::to_string(width) + " x " + std::to_string(height) +
                    "; at most " + std::to_string(kMaxBmpDimension) + " each way)");
    }
    if (planes != 1) return fail("bitmap has " + std::to_string(planes) + " planes (need 1)");
    if (bitCount != 24 && bitCount != 32) {
        return fail("unsupported bitmap depth of " + std::to_string(bitCount) +
                    " bits per pixel (need 24 or 32)");
    }

    uint64_t headersEnd = uint64_t{kFileHeaderBytes} + infoSize;
    // Masks are accepted only at 32 bits and only in the plain layout, so such a file decodes
    // exactly like an uncompressed one.
    if (compression == kBiBitfields) {
        if (bitCount != 32) return fail("bit-field masks are only supported at 32 bits per pixel");
        const uint8_t* masks = info + kInfoHeaderBytes;
        // After a 40-byte header the masks are 12 extra bytes; a longer header holds them at the
        // same place, so it needs at least 52 bytes.
        if (infoSize == kInfoHeaderBytes) {
            // The three masks follow a plain 40-byte header.
            headersEnd += 12;
            if (headersEnd > fileSize) return fail("bitmap colour masks are truncated");
        } else if (infoSize < kInfoHeaderBytes + 12) {
            return fail("bitmap info header too short for its colour masks");
        }
        if (have < kBmpHeaderPeekBytes) return fail("bitmap colour masks are truncated");
        if (Get32(masks) != 0x00FF0000u || Get32(masks + 4) != 0x0000FF00u ||
            Get32(masks + 8) != 0x000000FFu) {
            return fail("unsupported bitmap colour masks (need 0xFF0000, 0xFF00, 0xFF)");
        }
    } else if (compression != kBiRgb) {
        return fail("unsupported bitmap compression " + std::to_string(compression) +
                    " (only uncompressed bitmaps are read)");
    }

    // The pixels may not start inside the headers or past the end; this also keeps fileSize -
    // offBits below from wrapping.
    if (offBits < headersEnd || offBits > fileSize) {
        return fail("bitmap pixel offset " + std::to_string(offBits) + " is outside the file");
    }
    const uint64_t bytesPerPixel = bitCount / 8;
    // Width 5 gives (120 + 31) / 32 * 4 = 16 bytes per row at 24 bits, and 20 at 32.
    const uint64_t stride = (uint64_t(width) * bitCount + 31) / 32 * 4;
    // The last row's padding may be missing; its pixels may not.
    const uint64_t need = stride * uint64_t(height - 1) + uint64_t(width) * bytesPerPixel;
    if (need > fileSize - offBits) {
        return fail("bitmap is truncated: its pixels need " + std::to_string(need) +
                    " bytes, the file has " + std::to_string(fileSize - offBits) +
                    " after the headers");
    }
    h.width = width;
    h.height = static_cast<int>(height);
    h.topDown = rawHeight < 0;
    h.bitsPerPixel = static_cast<int>(bitCount);
    h.pixelOffset = offBits;
    return h;
}

// The whole file is in hand, so the buffer size is also the file size and every bound checked for
// the file holds for the reads below.
BmpReadResult ReadBmp(const uint8_t* data, size_t size) {
    const BmpHeader h = ReadBmpHeader(data, size, size);
    if (!h.ok()) return Fail(h.error);
    const int32_t width = h.width;
    const int64_t height = h.height;
    const bool topDown = h.topDown;
    const uint32_t bitCount = static_cast<uint32_t>(h.bitsPerPixel);
    const uint32_t offBits = h.pixelOffset;
    const uint64_t stride = (uint64_t(width) * bitCount + 31) / 32 * 4;

    BmpReadResult result;
    result.image = Image(width, static_cast<int>(height));
    const uint8_t* pixels = data + offBits;
    for (int64_t y = 0; y < height; ++y) {
        // A bottom-up file feeds image row 0 from its last row: with height 3, file row 2.
        const int64_t fileRow = topDown ? y : height - 1 - y;
        const uint8_t* s = pixels + static_cast<size_t>(fileRow) * stride;
        uint32_t* d = result.image.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
        if (bitCount == 24) {
            int32_t x = 0;
            // Twelve bytes are four pixels: three words in, four out.
            for (; x + 4 <= width; x += 4, s += 12) {
                // Three little-endian words hold four B, G, R triples: pixel 1 takes w0's top byte
                // and w1's low two, pixel 2 w1's top two and w2's low byte, pixel 3 w2's top
                // three.
                const uint32_t w0 = Get32(s), w1 = Get32(s + 4), w2 = Get32(s + 8);
                d[x] = 0xFF000000u | (w0 & 0xFFFFFFu);
                d[x + 1] = 0xFF000000u | (w0 >> 24) | ((w1 & 0xFFFFu) << 8);
                d[x + 2] = 0xFF000000u | (w1 >> 16) | ((w2 & 0xFFu) << 16);
                d[x + 3] = 0xFF000000u | (w2 >> 8);
            }
            // Up to three pixels left; neither loop reads a row's padding, so a last row without
            // it stays in bounds.
            for (; x < width; ++x, s += 3) {
                d[x] = 0xFF000000u | (uint32_t{s[2]} << 16) | (uint32_t{s[1]} << 8) | s[0];
            }
        } else {
            // The fourth byte of each pixel is ignored and every pixel made opaque.
            for (int32_t x = 0; x < width; ++x, s += 4) {
                d[x] = 0xFF000000u | (uint32_t{s[2]} << 16) | (uint32_t{s[1]} << 8) | s[0];
            }
        }
    }
    return result;
}

}  // namespace kivo::image
