// PNG writer: chunks, round trips of every colour type, row filters, bad
// arguments, failed writes and progress.
#include "imaging/PNGCodec.h"

#include "png_test_util.h"
#include "test_codec_util.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace codectest;
using namespace pngtest;

namespace {

struct Chunk {
    std::string type;
    Bytes data;
};

std::vector<Chunk> Chunks(const Bytes& f)
{
    std::vector<Chunk> out;
    size_t p = 8;
    while (p + 12 <= f.size()) {
        // Chunk lengths are big-endian; the first byte is widened to uint32_t so that shifting it
        // by 24 cannot overflow int.
        const uint32_t n = (uint32_t{f[p]} << 24) | (f[p + 1] << 16) | (f[p + 2] << 8) | f[p + 3];
        // A chunk whose declared data would run past the end of the file ends the scan, so a
        // truncated file gives the whole chunks before it. The CRC is skipped and never checked.
        if (p + 12 + n > f.size())
            break;
        // The type is the four bytes after the length, and the data is the n bytes after the type.
        // The 12 skipped per chunk are length, type and CRC.
        out.push_back({std::string(f.begin() + long(p + 4), f.begin() + long(p + 8)),
                       Bytes(f.begin() + long(p + 8), f.begin() + long(p + 8 + n))});
        p += 12 + n;
    }
    return out;
}

// Reads a big-endian 32-bit value at offset at, with no bounds check; callers pass chunk data long
// enough for at + 4.
uint32_t U32(const Bytes& b, size_t at)
{
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// Writes planes through WritePNG into path.
bool WritePlanes(const std::string& path, PNG::PNGWRITE_PARAMS& p, PNG& png, CQNF_Progress* progress = nullptr)
{
    // The file is closed whether or not WritePNG succeeds, so a failed write still releases it. A
    // failed Open or Create is recorded by EXPECT but the write is still attempted.
    CQNF_StdFile file;
    EXPECT_TRUE(file.Open(path.c_str(), 2));
    EXPECT_TRUE(png.Create(file));
    png.SetProgress(progress);
    // Only the WritePNG result is returned, so callers read any error from png.GetError()
    // afterwards.
    const bool ok = png.WritePNG(&p);
    file.Close();
    return ok;
}

}  // namespace

TEST(CodecPNGWrite, RgbaRoundTripWithTextAndResolution)
{
    TempDir dir;
    // 2 x 2 planes with a wider stride.
    Bytes r{1, 2, 0, 3, 4, 0}, g{10, 20, 0, 30, 40, 0}, b{100, 110, 0, 120, 130, 0}, a{255, 0, 0, 128, 7, 0};
    PNG::PNGWRITE_PARAMS p;
    p.width = 2;
    p.height = 2;
    p.mode = PNG::WriteRGBA;
    p.planes[0] = r.data();
    p.planes[1] = g.data();
    p.planes[2] = b.data();
    p.planes[3] = a.data();
    // A stride of 3 with width 2 leaves one padding byte at the end of each row. The decoded
    // planes must come back without those zeros: {1, 2, 3, 4}, not {1, 2, 0, 3}.
    p.stride = 3;
    // The product text must come back as a second tEXt entry under the Product keyword, after the
    // writer's fixed Generator entry.
    p.product = "Quorvin Tessolo 3.1";
    // 72 per inch is stored as 72 / 0.0254 = 2834.6, rounded to 2835 per metre on both axes. Unit
    // byte 1 means metres.
    p.resolution = 72.0;
    PNG w;
    ASSERT_TRUE(WritePlanes(dir / "a.png", p, w));
    const Bytes f = ReadAll(dir / "a.png");

    std::vector<std::string> texts;
    bool phys = false;
    for (const auto& c : Chunks(f)) {
        if (c.type == "IHDR") {
            EXPECT_EQ(U32(c.data, 0), 2u);
            // IHDR data is width (0..3), height (4..7), bit depth (8), colour type (9),
            // compression (10), filter (11) and interlace (12). Colour type 6 is RGBA.
            EXPECT_EQ(c.data[8], 8);  // depth
            EXPECT_EQ(c.data[9], 6);  // RGBA
            EXPECT_EQ(c.data[12], 0);  // no interlace
        } else if (c.type == "tEXt") {
            texts.emplace_back(c.data.begin(), c.data.end());
        } else if (c.type == "pHYs") {
            phys = true;
            EXPECT_EQ(U32(c.data, 0), 2835u);
            EXPECT_EQ(U32(c.data, 4), 2835u);
            EXPECT_EQ(c.data[8], 1);
        }
    }
    ASSERT_EQ(texts.size(), 2u);
    // Each tEXt entry is keyword, NUL, text. The explicit length of 27 keeps the embedded NUL,
    // which a plain C-string constructor would stop at.
    EXPECT_EQ(texts[0], std::string("Generator\0Quorvin FrameWork", 27));
    EXPECT_EQ(texts[1], std::string("Product\0Quorvin Tessolo 3.1", 27));
    EXPECT_TRUE(phys);

    PNG rd;
    ASSERT_TRUE(Decode(rd, f));
    EXPECT_EQ(rd.GetImageMode(), qncodec::ModeColour);
    EXPECT_EQ(Plane(rd, 0), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(Plane(rd, 1), (Bytes{10, 20, 30, 40}));
    EXPECT_EQ(Plane(rd, 2), (Bytes{100, 110, 120, 130}));
    // Plane -1 is the alpha plane. Alpha is not reached as index 3, which the next line expects to
    // give null.
    EXPECT_EQ(Plane(rd, -1), (Bytes{255, 0, 128, 7}));
    EXPECT_EQ(rd.GetImageDataPtr(3), nullptr);
}

TEST(CodecPNGWrite, GreyAlphaRoundTrip)
{
    TempDir dir;
    std::mt19937 rng(3);
    Bytes grey(40 * 30), alpha(40 * 30);
    for (size_t i = 0; i < grey.size(); ++i) {
        grey[i] = static_cast<unsigned char>(rng());
        alpha[i] = static_cast<unsigned char>(rng());
    }
    PNG::PNGWRITE_PARAMS p;
    p.width = 40;
    p.height = 30;
    p.mode = PNG::WriteGreyAlpha;
    p.planes[0] = grey.data();
    p.planes[1] = alpha.data();
    p.stride = 40;
    p.product = "test";
    // 300 / 0.0254 = 11811.02, stored as 11811.
    p.resolution = 300.0;
    PNG w;
    ASSERT_TRUE(WritePlanes(dir / "g.png", p, w));
    const Bytes f = ReadAll(dir / "g.png");
    for (const auto& c : Chunks(f)) {
        if (c.type == "IHDR") {
            // Colour type 4 is grey with alpha.
            EXPECT_EQ(c.data[9], 4);
        }
        if (c.type == "pHYs") {
            EXPECT_EQ(U32(c.data, 0), 11811u);  // 300 / 0.0254, rounded
        }
    }
    PNG rd;
    ASSERT_TRUE(Decode(rd, f));
    EXPECT_EQ(rd.GetImageMode(), qncodec::ModeGrey);
    EXPECT_EQ(Plane(rd, 0), grey);
    EXPECT_EQ(Plane(rd, -1), alpha);
    // A grey image exposes only plane 0 and alpha at -1, so plane 1 is null.
    EXPECT_EQ(rd.GetImageDataPtr(1), nullptr);
    // Rounded, as other writers store a resolution: 72 as 2835, 96 as 3780.
    EXPECT_EQ(PNG::PixelsPerMetre(72.0), 2835u);
    EXPECT_EQ(PNG::PixelsPerMetre(96.0), 3780u);
    // 150 / 0.0254 = 5905.5, which rounds up to 5906.
    EXPECT_EQ(PNG::PixelsPerMetre(150.0), 5906u);
    // Read back: the whole resolution the value was stored for, rounded
    // (2835) or cut (2834, as earlier versions stored 72); else the quotient.
    EXPECT_EQ(PNG::PixelsPerInch(11811), 300.0);
    EXPECT_EQ(PNG::PixelsPerInch(2834), 72.0);
    EXPECT_EQ(PNG::PixelsPerInch(2835), 72.0);
    // 3937 × 0.0254 = 99.9998; this is closest to a whole 100, so 100 is returned exactly.
    EXPECT_EQ(PNG::PixelsPerInch(3937), 100.0);
    // 4000 × 0.0254 = 101.6 is not near a whole number, so the plain quotient is returned.
    EXPECT_DOUBLE_EQ(PNG::PixelsPerInch(4000), 101.6);
    EXPECT_DOUBLE_EQ(PNG::PixelsPerInch(11814), 11814 * 0.0254);
    // Negative resolutions clamp to 0, and huge ones to 2147483647, the largest value a PNG
    // four-byte field allows.
    EXPECT_EQ(PNG::PixelsPerMetre(-5.0), 0u);
    EXPECT_EQ(PNG::PixelsPerMetre(1e300), 2147483647u);
}

TEST(CodecPNGWrite, RgbAndGreyWithoutAlpha)
{
    TempDir dir;
    Bytes r{1, 2, 3, 4}, g{5, 6, 7, 8}, b{9, 10, 11, 12};
    PNG::PNGWRITE_PARAMS p;
    p.width = 2;
    p.height = 2;
    p.stride = 2;
    p.planes[0] = r.data();
    p.planes[1] = g.data();
    p.planes[2] = b.data();
    const struct {
        uint8_t mode;
        int colourType;
        uint8_t codecMode;
    } cases[] = {{PNG::WriteRGB, 2, qncodec::ModeColour}, {PNG::WriteGrey, 0, qncodec::ModeGrey}};
    for (const auto& c : cases) {
        p.mode = c.mode;
        PNG w;
        // Each case overwrites the same file. A fresh PNG writer per case keeps errors and state
        // apart.
        ASSERT_TRUE(WritePlanes(dir / "n.png", p, w));
        const Bytes f = ReadAll(dir / "n.png");
        ASSERT_GE(f.size(), 26u);
        // Offset 25 is the colour-type byte: 8 signature bytes, 4 length bytes, 4 type bytes, then
        // IHDR byte 9.
        EXPECT_EQ(f[25], c.colourType);
        PNG rd;
        ASSERT_TRUE(Decode(rd, f));
        EXPECT_FALSE(rd.HasAlpha());
        EXPECT_EQ(rd.GetImageMode(), c.codecMode);
        EXPECT_EQ(Plane(rd, 0), r);
        if (c.codecMode == qncodec::ModeColour) {
            EXPECT_EQ(Plane(rd, 2), b);
        }
        // Without alpha in the file, the decoder is expected to give an alpha plane that is fully
        // opaque (255).
        EXPECT_EQ(Plane(rd, -1), Bytes(4, 255));
    }
}

// The filter byte in front of each row of the image data.
std::vector<int> RowFilters(const Bytes& file, uint32_t rowBytes)
{
    // All IDAT chunks are joined before inflating, since the zlib stream may be split across them.
    Bytes z;
    for (const auto& c : Chunks(file))
        if (c.type == "IDAT")
            z.insert(z.end(), c.data.begin(), c.data.end());
    uint32_t h = 0;
    for (const auto& c : Chunks(file))
        if (c.type == "IHDR")
            h = U32(c.data, 4);
    // Each row inflates to one filter byte plus rowBytes pixel bytes. For example, 33 rows of 57 ×
    // 4 bytes give 33 × 229 = 7557.
    uLongf size = uLongf(h) * (1 + rowBytes);
    Bytes raw(size);
    // uncompress rewrites size with the bytes actually produced. The loop below only reads rows
    // that fit in that count.
    EXPECT_EQ(uncompress(raw.data(), &size, z.data(), uLong(z.size())), Z_OK);
    std::vector<int> filters;
    for (uint32_t y = 0; y < h && (y + 1) * (1 + rowBytes) <= size; ++y)
        filters.push_back(raw[y * (1 + rowBytes)]);
    return filters;
}

TEST(CodecPNGWrite, FastSpeedKeepsThePixelsAndFiltersEveryRowBySub)
{
    TempDir dir;
    std::mt19937 rng(5);
    // Odd sizes such as 57 × 33 keep rows from lining up with any power-of-two block.
    const uint16_t w = 57, h = 33;
    Bytes planes[4];
    for (auto& pl : planes) {
        pl.resize(size_t(w) * h);
        for (size_t i = 0; i < pl.size(); ++i)
            pl[i] = uint8_t(i % w * 3 + rng() % 9);
    }
    struct Case {
        uint8_t mode;
        int channels;
    };
    for (Case c :
         {Case{PNG::WriteRGBA, 4}, Case{PNG::WriteGreyAlpha, 2}, Case{PNG::WriteRGB, 3}, Case{PNG::WriteGrey, 1}}) {
        Bytes files[2];
        for (int fast = 0; fast < 2; ++fast) {
            PNG::PNGWRITE_PARAMS p;
            p.width = w;
            p.height = h;
            p.mode = c.mode;
            // Only the planes the mode needs are set. The others keep whatever the params default
            // to.
            for (int k = 0; k < c.channels; ++k)
                p.planes[k] = planes[k].data();
            p.stride = w;
            p.speed = fast ? PNG::PNGWRITE_PARAMS::Speed::Fast : PNG::PNGWRITE_PARAMS::Speed::Default;
            PNG wr;
            const std::string path = dir / ("f" + std::to_string(fast) + ".png");
            ASSERT_TRUE(WritePlanes(path, p, wr));
            files[fast] = ReadAll(path);
        }
        PNG a, b;
        ASSERT_TRUE(Decode(a, files[0]));
        ASSERT_TRUE(Decode(b, files[1]));
        // Both files must decode to the same planes, including alpha (-1), whatever speed wrote
        // them.
        for (signed char k : {0, 1, 2, -1})
            EXPECT_EQ(Plane(a, k), Plane(b, k)) << "mode " << int(c.mode) << " plane " << int(k);
        // The fast file must use filter 1 (Sub) on every one of the h rows. The default file's
        // filters are left unchecked.
        EXPECT_EQ(RowFilters(files[1], uint32_t(w) * c.channels), std::vector<int>(h, 1)) << int(c.mode);
    }
}

// Pictures of several bands of rows (about 2 MB of rows each): the fast
// form's bands, compressed on their own threads, join into one stream that
// zlib inflates whole, with every row Sub-filtered; the pixels read back are
// the planes; the file is the same bytes whatever the thread count.
TEST(CodecPNGWrite, FastSpeedBandsMakeOneStreamWhateverTheThreads)
{
    TempDir dir;
    struct Case {
        uint16_t w, h;
        uint8_t mode;
        int channels;
    };
    std::mt19937 rng(5);
    // 1500 × 400 × 4 and 3000 × 800 × 1 are both 2.4 MB of pixels. That is over the 2 MB band
    // size, so each picture spans more than one band.
    for (Case c : {Case{1500, 400, PNG::WriteRGBA, 4}, Case{3000, 800, PNG::WriteGrey, 1}}) {
        std::vector<Bytes> planes(size_t(c.channels));
        for (auto& pl : planes) {
            pl.resize(size_t(c.w) * c.h);
            uint32_t noise = rng();
            for (size_t i = 0; i < pl.size(); ++i) {
                // A per-pixel linear congruential step; noise >> 27 keeps its top 5 bits, adding
                // 0..31 to a smooth row and column ramp.
                noise = noise * 1664525u + 1013904223u;
                pl[i] = uint8_t(i / c.w / 7 + i % c.w / 5 + (noise >> 27));
            }
        }
        PNG::PNGWRITE_PARAMS p;
        p.width = c.w;
        p.height = c.h;
        p.mode = c.mode;
        for (int k = 0; k < c.channels; ++k)
            p.planes[k] = planes[size_t(k)].data();
        p.stride = c.w;
        p.speed = PNG::PNGWRITE_PARAMS::Speed::Fast;
        auto write = [&](int threads) {
            // The thread count is set through the environment before the writer is made and
            // removed after, so each call sees only its own count.
            setenv("TESSOLO_THREADS", std::to_string(threads).c_str(), 1);
            PNG wr;
            const std::string path = dir / "f.png";
            EXPECT_TRUE(WritePlanes(path, p, wr));
            unsetenv("TESSOLO_THREADS");
            return ReadAll(path);
        };
        const Bytes one = write(1);
        // A file written with three threads must be byte-for-byte the file written with one.
        EXPECT_EQ(write(3), one) << c.w;
        EXPECT_EQ(RowFilters(one, uint32_t(c.w) * uint32_t(c.channels)), std::vector<int>(c.h, 1)) << c.w;
        int idat = 0;
        for (const auto& chunk : Chunks(one))
            idat += chunk.type == "IDAT";
        // More than one IDAT chunk shows that the bands were written as separate chunks.
        EXPECT_GT(idat, 1) << c.w;  // more than one band
        // Progress rises band by band; a cancel stops between bands.
        {
            RecordingProgress prog;
            PNG png;
            ASSERT_TRUE(WritePlanes(dir / "p.png", p, png, &prog));
            EXPECT_TRUE(Rising(prog.reports));
            // At least one report must fall strictly between 12 and 95, showing progress during
            // the band work and not only at the ends.
            EXPECT_GT(std::count_if(prog.reports.begin(), prog.reports.end(), [](int r) { return r > 12 && r < 95; }),
                      0);
        }
        {
            // With 13 given, the write is expected to fail with error 0 (a cancel, not a fault),
            // and the last report must fall below 95.
            RecordingProgress prog(13);
            PNG png;
            EXPECT_FALSE(WritePlanes(dir / "c.png", p, png, &prog));
            EXPECT_EQ(png.GetError(), 0);
            EXPECT_LT(prog.reports.back(), 95);
        }
        PNG b;
        ASSERT_TRUE(Decode(b, one));
        // Grey decodes to plane 0; colour to 0..2 and alpha to -1.
        const std::vector<signed char> read =
            c.channels == 1 ? std::vector<signed char>{0} : std::vector<signed char>{0, 1, 2, -1};
        for (size_t k = 0; k < read.size(); ++k)
            EXPECT_EQ(Plane(b, read[k]), planes[k]) << c.w << " plane " << int(read[k]);
    }
}

// The fast form is for pictures a user saves: flat areas of a drawing must
// still shrink to almost nothing, under 2 % (a compressor without matches,
// Huffman alone, leaves at least a bit a byte, over 12 %), and the pixels
// come back, the same bytes whatever the thread count. Rows of one colour
// (the last hundred, in the second band of the colour cases) take a shorter
// way; zlib checks the stream's sum whole. The rows shrink so well that
// stretches of them switch to ordinary matching on the way.
TEST(CodecPNGWrite, FastSpeedShrinksFlatAreas)
{
    TempDir dir;
    struct Case {
        uint8_t mode;
        int channels;
    };
    // 1200 × 700 × 4 is 3.36 MB, over one 2 MB band.
    const uint16_t w = 1200, h = 700;  // over one band
    for (Case c : {Case{PNG::WriteRGB, 3}, Case{PNG::WriteRGBA, 4}, Case{PNG::WriteGrey, 1}}) {
        // Two shapes on a plain ground, and a thin diagonal line at the top.
        std::vector<Bytes> planes(size_t(c.channels), Bytes(size_t(w) * h));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // The disc is centred at (300, 350) with radius 200. The box spans x 700..1099 and
                // y 100..599.
                const bool disc = (x - 300) * (x - 300) + (y - 350) * (y - 350) < 200 * 200;
                const bool box = x >= 700 && x < 1100 && y >= 100 && y < 600;
                // The line gives one dark run of 12 columns each 7 rows, down to row 299, so the
                // rows near the top are never uniform.
                const bool line = y < 300 && x / 12 == y / 7;
                for (int k = 0; k < c.channels; ++k)
                    planes[size_t(k)][size_t(y) * w + x] =
                        uint8_t(line ? 0 : disc ? 190 + 20 * k : box ? 40 + 60 * k : 255 - k);
            }
        PNG::PNGWRITE_PARAMS p;
        p.width = w;
        p.height = h;
        p.mode = c.mode;
        for (int k = 0; k < c.channels; ++k)
            p.planes[k] = planes[size_t(k)].data();
        p.stride = w;
        p.speed = PNG::PNGWRITE_PARAMS::Speed::Fast;
        auto write = [&](int threads) {
            setenv("TESSOLO_THREADS", std::to_string(threads).c_str(), 1);
            PNG wr;
            EXPECT_TRUE(WritePlanes(dir / "flat.png", p, wr));
            unsetenv("TESSOLO_THREADS");
            return ReadAll(dir / "flat.png");
        };
        const Bytes file = write(1);
        EXPECT_EQ(write(3), file) << int(c.mode);
        // The file must be under 2 % of the raw pixels. For RGB that is 1200 × 700 × 3 / 50 = 50
        // 400 bytes.
        EXPECT_LT(file.size(), size_t(w) * h * size_t(c.channels) / 50) << int(c.mode);
        EXPECT_EQ(RowFilters(file, uint32_t(w) * uint32_t(c.channels)), std::vector<int>(h, 1)) << int(c.mode);
        PNG b;
        ASSERT_TRUE(Decode(b, file));
        const std::vector<signed char> read =
            c.channels == 1 ? std::vector<signed char>{0} : std::vector<signed char>{0, 1, 2, -1};
        // The extra bound stops RGB, which has three planes, from indexing a fourth plane for
        // alpha.
        for (size_t k = 0; k < read.size() && k < size_t(c.channels); ++k)
            EXPECT_EQ(Plane(b, read[k]), planes[k]) << int(c.mode) << " plane " << int(read[k]);
    }
}

TEST(CodecPNGWrite, BadArgumentsAndNoFile)
{
    TempDir dir;
    Bytes plane(4, 1);
    PNG::PNGWRITE_PARAMS p;
    p.width = 2;
    p.height = 2;
    p.stride = 2;
    for (auto& q : p.planes)
        q = plane.data();
    {
        PNG png;
        // WritePNG is called before Create, so no file is bound, and the error is ErrArgument.
        EXPECT_FALSE(png.WritePNG(&p));  // no file bound
        EXPECT_EQ(png.GetError(), qncodec::ErrArgument);
    }
    // Mode 5 is not one of the write modes, so the write fails with ErrUnsupported.
    p.mode = 5;
    // The same writer is reused for the next three calls, so each GetError reflects the latest
    // failure.
    PNG png;
    EXPECT_FALSE(WritePlanes(dir / "m.png", p, png));
    EXPECT_EQ(png.GetError(), qncodec::ErrUnsupported);
    p.mode = PNG::WriteRGBA;
    p.height = 0;
    EXPECT_FALSE(WritePlanes(dir / "z.png", p, png));
    EXPECT_EQ(png.GetError(), qncodec::ErrArgument);
    p.height = 2;
    // RGBA needs all four planes, so a missing alpha plane is an argument error.
    p.planes[3] = nullptr;
    EXPECT_FALSE(WritePlanes(dir / "n.png", p, png));
    EXPECT_EQ(png.GetError(), qncodec::ErrArgument);
}

TEST(CodecPNGWrite, FailedWriteIsAFailure)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    // Random pixels barely compress, so the writer must push a full image's worth of bytes at the
    // file.
    Bytes plane(size_t{200} * 200);
    std::mt19937 rng(1);
    for (auto& v : plane)
        v = static_cast<unsigned char>(rng());
    PNG::PNGWRITE_PARAMS p;
    p.width = 200;
    p.height = 200;
    p.stride = 200;
    for (auto& q : p.planes)
        q = plane.data();
    for (auto speed : {PNG::PNGWRITE_PARAMS::Speed::Default, PNG::PNGWRITE_PARAMS::Speed::Fast}) {
        p.speed = speed;
        PNG png;
        CQNF_StdFile file;
        // Writes to /dev/full fail with no space left, so only the write path can fail here, not
        // Open.
        ASSERT_TRUE(file.Open("/dev/full", 2));
        ASSERT_TRUE(png.Create(file));
        EXPECT_FALSE(png.WritePNG(&p));
        EXPECT_NE(png.GetError(), 0);
        // The error must come from the file and not be reported as a memory failure, for both
        // speeds.
        EXPECT_NE(png.GetError(), qncodec::ErrMemory);  // the file's own reason
    }
}

TEST(CodecPNGWrite, ProgressAndCancel)
{
    TempDir dir;
    // A flat 64 × 64 image at the default mode and speed.
    Bytes plane(size_t{64} * 64, 9);
    PNG::PNGWRITE_PARAMS p;
    p.width = 64;
    p.height = 64;
    p.stride = 64;
    for (auto& q : p.planes)
        q = plane.data();
    {
        RecordingProgress prog;
        PNG png;
        ASSERT_TRUE(WritePlanes(dir / "a.png", p, png, &prog));
        // A full run reports from 1 to 100 and never goes down.
        EXPECT_EQ(prog.reports.front(), 1);
        EXPECT_EQ(prog.reports.back(), 100);
        EXPECT_TRUE(Rising(prog.reports));
    }
    {
        RecordingProgress prog(40);
        PNG png;
        EXPECT_FALSE(WritePlanes(dir / "b.png", p, png, &prog));
        EXPECT_EQ(png.GetError(), 0);
        // Given 40, the write fails with error 0, and no report reaches 50 afterwards.
        EXPECT_LT(prog.reports.back(), 50);
    }
    {
        // Decoding cancels the same way and keeps no planes.
        const Bytes f = ReadAll(dir / "a.png");
        RecordingProgress prog(50);
        PNG png;
        png.SetProgress(&prog);
        // The decoder fails with error 0 under the same cancel. Plane 0 then stays null, so no
        // partial image is kept.
        EXPECT_FALSE(Decode(png, f));
        EXPECT_EQ(png.GetError(), 0);
        EXPECT_EQ(png.GetImageDataPtr(0), nullptr);
    }
}
