// The icon as Windows reads it: every image of the icon group, the PNG ones
// among them, decodes at its own size into a tile with clear corners and an
// opaque middle. A PNG entry that Windows cannot read would otherwise show
// only as a blurred or missing icon wherever that size is asked for.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <vector>

#include "resource.h"

namespace {

#pragma pack(push, 2)
struct GroupIconEntry {  // GRPICONDIRENTRY: one image of an RT_GROUP_ICON
  BYTE width, height, colors, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
struct GroupIconHeader {  // GRPICONDIR without its entries
  WORD reserved, type, count;
};
#pragma pack(pop)

std::span<const std::uint8_t> Resource(LPCWSTR name, LPCWSTR type) {
  const HRSRC found = FindResourceW(nullptr, name, type);
  if (found == nullptr) return {};
  const HGLOBAL loaded = LoadResource(nullptr, found);
  return {static_cast<const std::uint8_t*>(LockResource(loaded)), SizeofResource(nullptr, found)};
}

struct Image {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // BGRA, top row first
  std::uint8_t Alpha(int x, int y) const {
    return static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(y * width + x)] >> 24);
  }
};

// The icon's colour bitmap as 32-bit pixels.
Image Pixels(HICON icon) {
  Image image;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return image;
  BITMAP bitmap{};
  GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
  image.width = bitmap.bmWidth;
  image.height = bitmap.bmHeight;
  image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
  BITMAPINFO format{};
  format.bmiHeader = {sizeof(BITMAPINFOHEADER), image.width, -image.height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  const HDC dc = GetDC(nullptr);
  GetDIBits(dc, info.hbmColor, 0, static_cast<UINT>(image.height), image.pixels.data(), &format,
            DIB_RGB_COLORS);
  ReleaseDC(nullptr, dc);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return image;
}

TEST(Icon, EveryImageDecodesAtItsSize) {
  const std::span<const std::uint8_t> group = Resource(MAKEINTRESOURCEW(IDI_QUEVRA), RT_GROUP_ICON);
  ASSERT_GE(group.size(), sizeof(GroupIconHeader));
  const auto* header = reinterpret_cast<const GroupIconHeader*>(group.data());
  ASSERT_EQ(group.size(), sizeof(GroupIconHeader) + header->count * sizeof(GroupIconEntry));
  const auto* entries = reinterpret_cast<const GroupIconEntry*>(group.data() + sizeof(GroupIconHeader));
  ASSERT_GT(header->count, 0);

  for (WORD i = 0; i < header->count; ++i) {
    const int side = entries[i].width == 0 ? 256 : entries[i].width;
    SCOPED_TRACE(side);
    const std::span<const std::uint8_t> bits = Resource(MAKEINTRESOURCEW(entries[i].id), RT_ICON);
    ASSERT_EQ(bits.size(), entries[i].bytes);
    const HICON icon = CreateIconFromResourceEx(const_cast<PBYTE>(bits.data()), static_cast<DWORD>(bits.size()),
                                                TRUE, 0x00030000, side, side, LR_DEFAULTCOLOR);
    ASSERT_NE(icon, nullptr);
    const Image image = Pixels(icon);
    DestroyIcon(icon);
    ASSERT_EQ(image.width, side);
    ASSERT_EQ(image.height, side);
    EXPECT_EQ(image.Alpha(0, 0), 0);
    EXPECT_EQ(image.Alpha(side - 1, side - 1), 0);
    EXPECT_EQ(image.Alpha(side / 2, side / 2), 255);
  }
}

}  // namespace
