#pragma once
// The messages a run answers with, and the texts the program shows or writes,
// exactly as the user sees them (UTF-8).

#include <array>
#include <cstddef>
#include <string_view>

namespace quevra {

// Which message a run shows. The front ends decide by it (the dialog, which
// field to focus) and take its words from kMessageTexts.
enum class Message : unsigned char {
  HeightNegative,
  RadiusNegative,
  WidthNegative,
  RadiusOverHalfHeight,
  RadiusOverWidth,
  TurnsTooClose,
  PointFileUnreadable,
  PointsMissing,
  PointsTooFar,
  CannotDraw,
  WaveTooLong,
  OutputUnwritable,
  DxfUnwritable,
  IdenticalPointsNoDrawing,  // quevra-run --dxf: the record's words, shown instead
};

struct MessageText {
  Message message;
  std::string_view text;
};

// Every message's text, in the order of the enum.
inline constexpr std::array kMessageTexts{
    MessageText{Message::HeightNegative, "不正な指示です。高さを調整してください。"},
    MessageText{Message::RadiusNegative, "不正な指示です。半径を調整してください。"},
    MessageText{Message::WidthNegative, "不正な指示です。巾を調整してください。"},
    MessageText{Message::RadiusOverHalfHeight, "半径は、高さの1/2までしか指定できません"},
    MessageText{Message::RadiusOverWidth, "巾より大きな半径の指定は出来ません"},
    MessageText{Message::TurnsTooClose, "不正な指示です。巾、高さ、半径を調整してください。"},
    MessageText{Message::PointFileUnreadable, "jwc_temp.txt を読み込めません。"},
    MessageText{Message::PointsMissing, "jwc_temp.txt に基準点または方向点がありません。"},
    MessageText{Message::PointsTooFar, "基準点と方向点が離れすぎています。"},
    MessageText{Message::CannotDraw, "この高さ、半径、巾では作図できません。値を調整してください。"},
    MessageText{Message::WaveTooLong, "波線が長すぎます。巾を大きくするか、点を近づけてください。"},
    MessageText{Message::OutputUnwritable, "temp.txt に書き込めません。"},
    MessageText{Message::DxfUnwritable, "DXF ファイルに書き込めません。"},
    // The words of the identical-points record (messages::kIdenticalPoints).
    MessageText{Message::IdenticalPointsNoDrawing, "▲▲基準点と方向点が同じです。やり直してください。▲▲"},
};

constexpr bool InEnumOrder(const decltype(kMessageTexts)& table) {
  for (std::size_t i = 0; i < table.size(); ++i)
    if (static_cast<std::size_t>(table[i].message) != i) return false;
  return static_cast<std::size_t>(Message::IdenticalPointsNoDrawing) + 1 == table.size();
}
static_assert(InEnumOrder(kMessageTexts), "one row per message, in the order of the enum");

constexpr std::string_view TextOf(Message message) {
  return kMessageTexts[static_cast<std::size_t>(message)].text;
}

namespace messages {

// The Windows executables' answer when memory runs out (they end: quevra-run
// with status 3, the dialog after its message box).
inline constexpr std::string_view kOutOfMemory = "メモリが足りません。";

// The third line of the two file messages, before the folder's name.
inline constexpr std::string_view kFolderLabel = "作業フォルダ: ";
// After the label where the system cannot name the folder: a current folder
// removed while the program ran in it (its name is ".", unresolved).
inline constexpr std::string_view kFolderRemoved = "（削除されたフォルダ）";

// The identical-points message record's text, in UTF-8 and as written to the
// file in code page 932. Not a message the dialog shows: the run writes it to
// "temp.txt" for the host. The only non-ASCII text the program writes, so it is
// kept encoded rather than converted at run time; a test holds the two together.
inline constexpr std::string_view kIdenticalPoints =
    "▲▲基準点と方向点が同じです。やり直してください。▲▲";
inline constexpr std::string_view kIdenticalPointsCp932 =
    "\x81\xa3\x81\xa3\x8a\xee\x8f\x80\x93\x5f\x82\xc6\x95\xfb\x8c\xfc\x93\x5f\x82\xaa"
    "\x93\xaf\x82\xb6\x82\xc5\x82\xb7\x81\x42\x82\xe2\x82\xe8\x92\xbc\x82\xb5\x82\xc4"
    "\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42\x81\xa3\x81\xa3";

}  // namespace messages

static_assert(TextOf(Message::IdenticalPointsNoDrawing) == messages::kIdenticalPoints);

}  // namespace quevra
