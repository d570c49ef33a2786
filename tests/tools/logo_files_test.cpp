// The delivered logos: built from data/logo1.txt and data/logo2.txt, of the
// exact sizes the programs check, and placed inside the panel's blue face.
#include <gtest/gtest.h>

#include <string>

#include "platform/core/framebuffer.h"
#include "tools/support/fig_format.h"
#include "tools/support/fig_source.h"
#include "tools/support/file_io.h"

namespace {

// What one edition must satisfy: size is the exact byte count of the built file, and the edges are
// screen pixels that still belong to the face, so the last row or column may lie on them.
struct Logo {
    int edition;
    std::size_t size;
    int left, top;                // where the program puts the first strip
    int face_right, face_bottom;  // the sunken face the logo sits in
};

// Both editions share the face's left and top edge; the other two edges come with each Logo.
constexpr int face_left = 198, face_top = 182;

class LogoFile : public testing::TestWithParam<Logo> {
protected:
    std::string source_path() const {
        return std::string(CARDBASE_SOURCE_DIR) + "/data/logo" + std::to_string(GetParam().edition) + ".txt";
    }
    std::string built_path() const {
        return std::string(CARDBASE_BINARY_DIR) + "/data/LOGO" + std::to_string(GetParam().edition) + ".FIG";
    }
    // Builds the picture in memory from the text source, so these bytes do not depend on a
    // delivered file; only the comparison with the build reads LOGO1.FIG or LOGO2.FIG.
    std::vector<std::uint8_t> from_source() const {
        const auto text = tools::read_file(source_path());
        return tools::fig::build(tools::fig::parse_source(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size())));
    }
};

TEST_P(LogoFile, SourceBuildsTheRequiredSizeWithTheSignature) {
    const auto file = from_source();
    EXPECT_EQ(file.size(), GetParam().size);
    // One length byte and 32 characters make 33, so a shorter file must stop the test before the
    // indexing below.
    ASSERT_GE(file.size(), 33u);
    EXPECT_EQ(file[0], 32);
    EXPECT_EQ(std::string(file.begin() + 1, file.begin() + 33), "ZOR_*.FIG  save screen for  ZOR ");
}

TEST_P(LogoFile, FitsInsideThePanelFace) {
    const auto picture = tools::fig::decode(from_source());
    const Logo& logo = GetParam();
    // With no rows the loop below would pass without checking a single width.
    ASSERT_FALSE(picture.rows.empty());
    EXPECT_GE(logo.left, face_left);
    EXPECT_GE(logo.top, face_top);
    // The last row is top + rows - 1: from 183 to 311 there is room for 129 rows in edition 1, and
    // a 130th would fail.
    EXPECT_LE(logo.top + static_cast<int>(picture.rows.size()) - 1, logo.face_bottom);
    for (const auto& row : picture.rows)
        EXPECT_LE(logo.left + static_cast<int>(row.size()) - 1, logo.face_right);
}

TEST_P(LogoFile, TheBuildDeliveredWhatTheSourceSays) {
    std::vector<std::uint8_t> built;
    ASSERT_NO_THROW(built = tools::read_file(built_path())) << "build the logos target first";
    EXPECT_EQ(built, from_source());
}

// The strips go through the graphics layer's put-image one by one, as the
// program draws them, and land as the picture says.
TEST_P(LogoFile, PutImageOfEachStripDrawsThePicture) {
    const auto file = from_source();
    const auto picture = tools::fig::decode(file);
    // The strips share one length, stored low byte first: bytes 0x10 and 0x01 would give 272.
    const std::size_t strip = file[38] | (std::size_t{file[39]} << 8);
    plat::Framebuffer screen(640, 480);
    screen.set_viewport(0, 0, 639, 479, true);
    for (std::size_t k = 0; k < picture.rows.size(); ++k)
        screen.put_image(GetParam().left, GetParam().top + static_cast<int>(k),
                         file.data() + tools::fig::header_size + k * strip, strip, plat::PutMode::copy);
    // Mismatches are counted so that a misplaced picture gives one failure, not one for each
    // pixel.
    int wrong = 0;
    for (std::size_t y = 0; y < picture.rows.size(); ++y)
        for (std::size_t x = 0; x < picture.rows[y].size(); ++x)
            if (screen.get_pixel(GetParam().left + static_cast<int>(x),
                                 GetParam().top + static_cast<int>(y)) != picture.rows[y][x])
                ++wrong;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(screen.get_pixel(GetParam().left - 1, GetParam().top), 0);  // nothing left of the logo
}

INSTANTIATE_TEST_SUITE_P(Editions, LogoFile,
                         testing::Values(Logo{1, 15792, 202, 183, 447, 311},
                                         Logo{2, 13848, 212, 186, 447, 308}),
                         [](const auto& info) { return "Edition" + std::to_string(info.param.edition); });

}  // namespace
