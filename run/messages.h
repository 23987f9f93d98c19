#pragma once
// The texts the program shows or writes, exactly as the user sees them (UTF-8).

#include <string_view>

namespace quevra::messages {

inline constexpr std::string_view kHeightNegative = "不正な指示です。高さを調整してください。";
inline constexpr std::string_view kRadiusNegative = "不正な指示です。半径を調整してください。";
inline constexpr std::string_view kWidthNegative = "不正な指示です。巾を調整してください。";
inline constexpr std::string_view kRadiusOverHalfHeight = "半径は、高さの1/2までしか指定できません";
inline constexpr std::string_view kRadiusOverWidth = "巾より大きな半径の指定は出来ません";
inline constexpr std::string_view kTurnsTooClose = "不正な指示です。巾、高さ、半径を調整してください。";

inline constexpr std::string_view kPointFileUnreadable = "jwc_temp.txt を読み込めません。";
inline constexpr std::string_view kPointsMissing = "jwc_temp.txt に基準点または方向点がありません。";
inline constexpr std::string_view kPointsTooFar = "基準点と方向点が離れすぎています。";
inline constexpr std::string_view kCannotDraw =
    "この高さ、半径、巾では作図できません。値を調整してください。";
inline constexpr std::string_view kWaveTooLong =
    "波線が長すぎます。巾を大きくするか、点を近づけてください。";
inline constexpr std::string_view kOutputUnwritable = "temp.txt に書き込めません。";
// The third line of the two file messages, before the folder's name.
inline constexpr std::string_view kFolderLabel = "作業フォルダ: ";

// The identical-points message record's text, in UTF-8 and as written to the
// file in code page 932. The only non-ASCII text the program writes, so it is
// kept encoded rather than converted at run time; a test holds the two together.
inline constexpr std::string_view kIdenticalPoints =
    "▲▲基準点と方向点が同じです。やり直してください。▲▲";
inline constexpr std::string_view kIdenticalPointsCp932 =
    "\x81\xa3\x81\xa3\x8a\xee\x8f\x80\x93\x5f\x82\xc6\x95\xfb\x8c\xfc\x93\x5f\x82\xaa"
    "\x93\xaf\x82\xb6\x82\xc5\x82\xb7\x81\x42\x82\xe2\x82\xe8\x92\xbc\x82\xb5\x82\xc4"
    "\x82\xad\x82\xbe\x82\xb3\x82\xa2\x81\x42\x81\xa3\x81\xa3";

}  // namespace quevra::messages
