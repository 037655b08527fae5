/*
 * Encodes RGBA pictures as 24-bit BMP or multi-image ICO bytes in memory, and writes bytes to disk
 * through a temporary file. The small put helpers append little-endian integers, and both encoders
 * build the whole file in one byte vector. encode_bmp24 hands the pixels to the shared image
 * writer and then patches its resolution fields. encode_ico builds each image's body first,
 * because the directory written before them needs every body's size and offset.
 */
#include "tools/picgen/formats.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "image/bmp.h"
#include "image/image.h"

namespace picgen {

namespace {

// Little-endian, low byte first; bits above the lowest 16 are dropped.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// Overwrites four bytes in place, little-endian; at + 4 must not exceed the vector's size.
void put32_at(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint32_t kDotsPerMetre72Dpi = 2835;  // 72 dots per inch, in dots per metre

// Appends the 40-byte BITMAPINFOHEADER with no compression and no palette.
void put_info_header(std::vector<uint8_t>& out, int width, int height, int bits,
                     uint32_t image_size) {
    put32(out, 40);  // biSize
    put32(out, static_cast<uint32_t>(width));
    put32(out, static_cast<uint32_t>(height));
    put16(out, 1);  // biPlanes
    put16(out, static_cast<uint32_t>(bits));
    put32(out, 0);  // BI_RGB
    put32(out, image_size);
    put32(out, kDotsPerMetre72Dpi);
    put32(out, kDotsPerMetre72Dpi);
    put32(out, 0);  // colours used
    put32(out, 0);  // colours important
}

// Bytes per row, rounded up to a whole 32-bit word: width 16 at 1 bit gives 4, width 32 at 32 bits
// gives 128.
uint32_t padded_row(int width, int bits) {
    return ((static_cast<uint32_t>(width) * bits + 31) / 32) * 4;
}

// Rejects empty images and pixel buffers whose size is not width × height × 4, so the index
// arithmetic below stays inside the buffer.
void check(const RgbaImage& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() != static_cast<size_t>(image.width) * image.height * 4) {
        throw std::invalid_argument("picture has no pixels or the wrong number of them");
    }
}

}  // namespace

std::vector<uint8_t> encode_bmp24(const RgbaImage& image) {
    check(image);
    kivo::image::Image pixels(image.width, image.height);
    // Alpha is dropped; only red, green and blue are copied.
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * image.width + x) * 4];
            pixels.at(x, y) = kivo::image::Rgb(p[0], p[1], p[2]);
        }
    }
    std::vector<uint8_t> out;
    if (!kivo::image::EncodeBmp24(pixels.view(), out)) {
        throw std::invalid_argument("picture too large for a bitmap");
    }
    // The shared writer leaves the resolution unknown; the checked-in pictures say 72 dpi.
    constexpr size_t kResolutionAt = 14 + 24;  // biXPelsPerMeter, then biYPelsPerMeter
    put32_at(out, kResolutionAt, kDotsPerMetre72Dpi);
    put32_at(out, kResolutionAt + 4, kDotsPerMetre72Dpi);
    return out;
}

std::vector<uint8_t> encode_ico(const std::vector<RgbaImage>& images) {
    if (images.empty()) throw std::invalid_argument("an icon needs at least one image");
    std::vector<std::vector<uint8_t>> bodies;
    for (const RgbaImage& image : images) {
        check(image);
        if (image.width != image.height || image.width > 256) {
            throw std::invalid_argument("icon images must be square and at most 256 pixels");
        }
        const int n = image.width;
        // For a 32-pixel icon: colour data 128 × 32 = 4096 bytes, mask rows of 4 bytes, and a body
        // of 40 + 4096 + 128 = 4264 bytes.
        const uint32_t xor_size = padded_row(n, 32) * n;
        const uint32_t and_row = padded_row(n, 1);
        std::vector<uint8_t> body;
        put_info_header(body, n, n * 2, 32, xor_size + and_row * n);
        // Rows go bottom-up, in BGRA byte order.
        for (int y = n - 1; y >= 0; --y) {
            for (int x = 0; x < n; ++x) {
                const uint8_t* p = &image.rgba[(static_cast<size_t>(y) * n + x) * 4];
                body.push_back(p[2]);
                body.push_back(p[1]);
                body.push_back(p[0]);
                body.push_back(p[3]);
            }
        }
        // Readers without alpha support draw from the mask: mostly transparent pixels are
        // left out there.
        for (int y = n - 1; y >= 0; --y) {
            std::vector<uint8_t> bits(and_row, 0);
            for (int x = 0; x < n; ++x) {
                // A set bit, most significant first within each byte, marks a pixel with alpha
                // under 128 as transparent.
                if (image.rgba[(static_cast<size_t>(y) * n + x) * 4 + 3] < 128) {
                    bits[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                }
            }
            body.insert(body.end(), bits.begin(), bits.end());
        }
        bodies.push_back(std::move(body));
    }

    std::vector<uint8_t> out;
    put16(out, 0);  // reserved
    put16(out, 1);  // icon
    put16(out, static_cast<uint32_t>(images.size()));
    // Image data starts after the 6-byte header and 16 bytes per entry. For 32 and 16 pixels, that
    // is 38, then 38 + 4264 = 4302.
    uint32_t offset = 6 + 16 * static_cast<uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        out.push_back(static_cast<uint8_t>(images[i].width & 0xFF));  // 256 is stored as 0
        out.push_back(static_cast<uint8_t>(images[i].height & 0xFF));
        out.push_back(0);  // no palette
        out.push_back(0);  // reserved
        put16(out, 1);     // planes
        put16(out, 32);    // bits per pixel
        put32(out, static_cast<uint32_t>(bodies[i].size()));
        put32(out, offset);
        offset += static_cast<uint32_t>(bodies[i].size());
    }
    for (const auto& body : bodies) out.insert(out.end(), body.begin(), body.end());
    return out;
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    // An existing file at the temporary path is truncated and reused.
    const std::string temp = path + ".tmp";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        error = "cannot create " + temp + ": " + std::strerror(errno);
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // errno is kept from the write, because fclose may change it. A close failure is reported only
    // when the write itself succeeded.
    int saved = errno;
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (!ok) {
        error = "cannot write " + temp + ": " + std::strerror(saved);
        std::remove(temp.c_str());
        return false;
    }
    std::error_code ec;
    // With an error_code, rename reports failure instead of throwing; the temporary file is then
    // removed so nothing is left beside the target.
    std::filesystem::rename(temp, path, ec);
    if (ec) {
        error = "cannot replace " + path + ": " + ec.message();
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace picgen
