// Reading WAVE files: chunks by tag, and every malformed file refused with the same error.

#include "sound/Wave.h"
#include "sound/Resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low 16 bits of `v` as two bytes, least significant first, which is the byte order
// RIFF uses; for example, 0x1234 gives 0x34 then 0x12.
void Put16(Bytes& b, unsigned v)
{
    b.push_back(v & 0xff);
    b.push_back((v >> 8) & 0xff);
}
// Writes the low half and then the high half, so 11025 (0x00002B11) becomes 0x11, 0x2B, 0x00,
// 0x00.
void Put32(Bytes& b, std::uint32_t v)
{
    Put16(b, v & 0xffff);
    Put16(b, v >> 16);
}
// Writes a chunk header whose declared length may differ from the body it carries, and adds no pad
// byte. The refusal cases use this to claim more bytes than actually follow.
void Chunk(Bytes& b, const char* tag, const Bytes& body, std::uint32_t length)
{
    b.insert(b.end(), tag, tag + 4);
    Put32(b, length);
    b.insert(b.end(), body.begin(), body.end());
}
// Declares the body's true size. As RIFF requires, an odd body gets one zero pad byte that the
// declared length does not count: a five-byte body declares 5 and takes 8 + 6 bytes in the file.
void Chunk(Bytes& b, const char* tag, const Bytes& body)
{
    Chunk(b, tag, body, static_cast<std::uint32_t>(body.size()));
    if (body.size() % 2)
        b.push_back(0);
}

// Builds the 16-byte PCM format block: tag, channels, rate, byte rate (rate times align), block
// align and bits. The defaults give 8-bit mono at 11025 Hz, which is what WaveReads expects. The
// refusal cases pass arguments that disagree with one another.
Bytes Fmt(unsigned tag = 1, unsigned channels = 1, std::uint32_t rate = 11025, unsigned align = 1, unsigned bits = 8)
{
    Bytes f;
    Put16(f, tag);
    Put16(f, channels);
    Put32(f, rate);
    Put32(f, rate * align);
    Put16(f, align);
    Put16(f, bits);
    return f;
}

// There are four frames, an even count, so the data chunk in Plain needs no pad byte.
const Bytes Samples = {128, 200, 50, 128};

// A RIFF WAVE file around the given chunks.
Bytes Riff(const std::function<void(Bytes&)>& chunks, const char* form = "WAVE")
{
    // The chunks are built first because the RIFF length in front of them is their size plus the
    // four form bytes.
    Bytes body;
    chunks(body);
    Bytes file = {'R', 'I', 'F', 'F'};
    Put32(file, static_cast<std::uint32_t>(body.size() + 4));
    file.insert(file.end(), form, form + 4);
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// The layout is a 12-byte RIFF header, the fmt chunk (8 + 16 bytes) and the data chunk (8 + 4
// bytes), so 48 bytes in all. The fmt body sits at bytes 20 to 35 and the samples at bytes 44 to
// 47.
Bytes Plain()
{
    return Riff([](Bytes& b) {
        Chunk(b, "fmt ", Fmt());
        Chunk(b, "data", Samples);
    });
}

// `PrintTo` makes gtest print a case by its name instead of dumping the struct's bytes.
struct ReadCase {
    const char* name;
    std::function<Bytes()> file;
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class WaveReads : public testing::TestWithParam<ReadCase> {};

// Every accepted layout must give the same result. The duration is 4 frames at 11025 Hz.
TEST_P(WaveReads, FindsTheFormatAndTheSamples)
{
    TWave wave;
    // The file is generated afresh for each run of the test.
    wave.LoadFromMemory(GetParam().file());
    // The expected fields are tag 1, one channel, 11025 Hz, a byte rate of 11025, a block align of
    // 1 and 8 bits.
    EXPECT_EQ(wave.Format(), (TWaveFormat{1, 1, 11025, 11025, 1, 8}));
    EXPECT_EQ(Bytes(wave.Data().begin(), wave.Data().end()), Samples);
    EXPECT_NEAR(wave.Duration(), 4.0 / 11025, 1e-12);
}

// The last argument turns each case's name into its test name.
INSTANTIATE_TEST_SUITE_P(Wave, WaveReads,
                         testing::Values(ReadCase{"Plain", Plain},
                                         ReadCase{
                                             "UnknownChunksAreSkipped",
                                             [] {
                                                 return Riff([](Bytes& b) {
                                                     // The reader has to step over the pad byte as well,
                                                     // or it would look for the next tag one byte early
                                                     // and miss "fmt ".
                                                     Chunk(b, "LIST", {'I', 'N', 'F', 'O', 'x'});  // odd length, padded
                                                     Chunk(b, "fmt ", Fmt());
                                                     // Chunks it does not know, such as this one and the
                                                     // empty one after the data, are passed over without
                                                     // effect.
                                                     Chunk(b, "fact", {4, 0, 0, 0});
                                                     Chunk(b, "data", Samples);
                                                     Chunk(b, "cue ", {});
                                                 });
                                             }},
                                         ReadCase{"DataBeforeFormat",
                                                  [] {
                                                      return Riff([](Bytes& b) {
                                                          // The format may come after the samples; the reader
                                                          // must not insist on fmt first.
                                                          Chunk(b, "data", Samples);
                                                          Chunk(b, "fmt ", Fmt());
                                                      });
                                                  }},
                                         ReadCase{"LongFormatBlock",
                                                  [] {
                                                      return Riff([](Bytes& b) {
                                                          Bytes f = Fmt();
                                                          // With this, the fmt body is 18 bytes. Only the
                                                          // first 16 bytes are needed, and the longer block is
                                                          // still accepted.
                                                          Put16(f, 0);  // the size of nothing more
                                                          Chunk(b, "fmt ", f);
                                                          Chunk(b, "data", Samples);
                                                      });
                                                  }},
                                         ReadCase{"RiffLengthIgnored",
                                                  [] {
                                                      Bytes f = Plain();
                                                      // A RIFF length of 0xFFFFFFFF, far past the end,
                                                      // still reads. The chunks are therefore walked
                                                      // within the bytes actually present, not within the
                                                      // declared length.
                                                      f[4] = f[5] = f[6] = f[7] = 0xff;
                                                      return f;
                                                  }},
                                         ReadCase{"RiffLengthZero",
                                                  [] {
                                                      // A declared length of zero is accepted just the
                                                      // same.
                                                      Bytes f = Plain();
                                                      f[4] = f[5] = f[6] = f[7] = 0;
                                                      return f;
                                                  }},
                                         ReadCase{"OddLastChunkWithoutPad",
                                                  [] {
                                                      return Riff([](Bytes& b) {
                                                          Chunk(b, "fmt ", Fmt());
                                                          Chunk(b, "data", Samples);
                                                          // A last chunk of odd length whose pad byte is
                                                          // missing at the very end of the file is still
                                                          // accepted.
                                                          Chunk(b, "junk", {1, 2, 3}, 3);
                                                      });
                                                  }}),
                         [](const auto& info) { return std::string(info.param.name); });

class WaveRefuses : public testing::TestWithParam<ReadCase> {};

// Plain is loaded first so the test can check that a refused file leaves the previously loaded
// data in place.
TEST_P(WaveRefuses, WithEWaveStreamError)
{
    TWave wave;
    wave.LoadFromMemory(Plain());
    Bytes file = GetParam().file();
    try {
        wave.LoadFromMemory(file);
        // This is reached only if the load did not throw.
        FAIL() << "read";
    } catch (const EWaveStreamError& e) {
        // The message is compared exactly, so every refusal must produce this one text, whatever
        // the fault.
        EXPECT_EQ(e.Message(), "不正な Wave です");
        // The class name is checked as well as the message.
        EXPECT_STREQ(e.ClassName(), "EWaveStreamError");
    }
    // A failed read leaves the clip as it was.
    EXPECT_EQ(wave.DataSize(), Samples.size());
}

// Builds a Plain-shaped file with the given format block and, by default, the same four samples.
Bytes WithFormat(Bytes fmt, Bytes data = Samples)
{
    return Riff([&](Bytes& b) {
        Chunk(b, "fmt ", fmt);
        Chunk(b, "data", data);
    });
}

// Cuts Plain to `size` bytes. Cutting to 11 leaves a partial RIFF header, 12 leaves a header with
// no chunks, 15 leaves a partial chunk header, 30 cuts into the fmt body, and 46 leaves two of the
// four samples.
Bytes Truncated(std::size_t size)
{
    Bytes f = Plain();
    f.resize(size);
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Wave, WaveRefuses,
    testing::Values(ReadCase{"Empty", [] { return Bytes{}; }},
                    ReadCase{"NotRiff",
                             [] {
                                 Bytes f = Plain();
                                 // Byte 3 is the last letter of the "RIFF" tag.
                                 f[3] = 'X';
                                 return f;
                             }},
                    ReadCase{"NotWave", [] { return Riff([](Bytes& b) { Chunk(b, "fmt ", Fmt()); }, "AVI "); }},
                    ReadCase{"OnlyTheRiffHeader", [] { return Truncated(11); }},
                    ReadCase{"NoChunks", [] { return Truncated(12); }},
                    ReadCase{"TruncatedChunkHeader", [] { return Truncated(15); }},
                    ReadCase{"TruncatedFormat", [] { return Truncated(30); }},
                    ReadCase{"TruncatedData", [] { return Truncated(46); }},
                    ReadCase{"NoFormat", [] { return Riff([](Bytes& b) { Chunk(b, "data", Samples); }); }},
                    ReadCase{"NoData", [] { return Riff([](Bytes& b) { Chunk(b, "fmt ", Fmt()); }); }},
                    ReadCase{"ChunkLengthPastTheEnd",
                             [] {
                                 return Riff([](Bytes& b) {
                                     Chunk(b, "fmt ", Fmt());
                                     // The data chunk claims 0xFFFFFFF0 bytes when only four
                                     // follow.
                                     Chunk(b, "data", Samples, 0xfffffff0u);
                                 });
                             }},
                    ReadCase{"UnknownChunkPastTheEnd",
                             [] {
                                 return Riff([](Bytes& b) {
                                     Chunk(b, "fmt ", Fmt());
                                     Chunk(b, "data", Samples);
                                     // An unknown chunk must fit inside the file too, even though
                                     // its contents are skipped: this one claims 100 bytes and
                                     // carries 2.
                                     Chunk(b, "LIST", {1, 2}, 100);
                                 });
                             }},
                    ReadCase{"ShortFormatBlock",
                             [] {
                                 Bytes f = Fmt();
                                 // Fourteen bytes cut off the bits field.
                                 f.resize(14);
                                 return WithFormat(f);
                             }},
                    ReadCase{"ZeroChannels", [] { return WithFormat(Fmt(1, 0, 11025, 0, 8)); }},
                    ReadCase{"ThreeChannels", [] { return WithFormat(Fmt(1, 3, 11025, 3, 8), Bytes(6, 128)); }},
                    ReadCase{"NotPcm", [] { return WithFormat(Fmt(3, 1, 11025, 4, 32)); }},
                    ReadCase{"TwelveBits", [] { return WithFormat(Fmt(1, 1, 11025, 2, 12)); }},
                    ReadCase{"WrongBlockAlign", [] { return WithFormat(Fmt(1, 1, 11025, 2, 8)); }},
                    ReadCase{"ZeroRate", [] { return WithFormat(Fmt(1, 1, 0, 1, 8)); }},
                    ReadCase{"AbsurdRate", [] { return WithFormat(Fmt(1, 1, 4000000, 1, 8)); }},
                    ReadCase{"PartialFrame", [] { return WithFormat(Fmt(1, 2, 11025, 4, 16), Bytes(6, 0)); }}),
    [](const auto& info) { return std::string(info.param.name); });

// For 8 bits, a sample is (v − 128) / 128, so 0, 128, 255 and 192 give −1, 0, 127/128 and 0.5. For
// 16 bits, the channels of a frame are averaged: left 0x4000 (0.5) with right 0 gives 0.25, and
// 0x8000 on both sides (−1) gives −1.
TEST(WaveSamples, ScaleEightAndSixteenBitsAndAverageChannels)
{
    TWave eight;
    eight.LoadFromMemory(WithFormat(Fmt(1, 1, 11025, 1, 8), {0, 128, 255, 192}));
    EXPECT_EQ(WaveSamples(eight), (std::vector<float>{-1.0f, 0.0f, 127 / 128.0f, 0.5f}));
    TWave stereo16;
    stereo16.LoadFromMemory(WithFormat(Fmt(1, 2, 11025, 4, 16), {0x00, 0x40, 0x00, 0x00, 0x00, 0x80, 0x00, 0x80}));
    EXPECT_EQ(WaveSamples(stereo16), (std::vector<float>{0.25f, -1.0f}));
}

// A clip resampled to the device's rate keeps its length and its tone, without the images
// that nearest or linear interpolation would add.
TEST(Resample, KeepsAToneCleanAcrossRates)
{
    struct Case {
        int from, to;
        double hz;
    };
    // The cases cover non-integer upward ratios, an exact doubling, and one downward change whose
    // tone stays below half the new rate.
    const Case cases[] = {{11025, 48000, 1500}, {22050, 48000, 2871}, {22050, 44100, 520}, {48000, 22050, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        const double pi = 3.14159265358979323846;
        // The input is a tenth of a second, for example 1102 samples at 11025 Hz.
        std::vector<float> in(c.from / 10);
        for (std::size_t i = 0; i < in.size(); ++i)
            in[i] = static_cast<float>(0.8 * std::sin(2 * pi * c.hz * i / c.from));
        auto out = Resample(in, c.from, c.to);
        // The expected length is the input length scaled and rounded up. For example, 1102 × 48000
        // / 11025 ≈ 4797.8, which rounds up to 4798.
        EXPECT_EQ(out.size(), static_cast<std::size_t>(std::ceil(in.size() * double(c.to) / c.from)));
        // Away from the ends, the error against the ideal tone is far below hearing.
        double err = 0, sig = 0;
        // Only the middle half of the output is measured, so the filter's run-in and run-out at
        // the ends do not count.
        for (std::size_t n = out.size() / 4; n < out.size() * 3 / 4; ++n) {
            double ideal = 0.8 * std::sin(2 * pi * c.hz * n / c.to);
            err += (out[n] - ideal) * (out[n] - ideal);
            sig += ideal * ideal;
        }
        // This is the error-to-signal ratio in decibels. Below −60 means the error power is under
        // a millionth of the tone's power.
        EXPECT_LT(10 * std::log10(err / sig), -60);
    }
    std::vector<float> same = {0.1f, -0.2f, 0.3f};
    // Equal rates must return the samples unchanged.
    EXPECT_EQ(Resample(same, 22050, 22050), same);
}

}  // namespace
