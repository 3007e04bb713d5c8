#pragma once
// The command line's fonts, set up before the application starts.
//
// Qt fills its font database from fontconfig at the first label measured, and fontconfig first
// parses its whole configuration (some 60 XML files, 28 of a tiny export's 64 million
// instructions). Where the system's configuration is the stock one, its labels' face is known
// without it: DejaVu Sans Book, slight hinting, greyscale antialiasing. There fontconfig is given a configuration of that one
// face and those settings instead, which draws the same glyphs with the same metrics.
// Anything else (fontconfig's variables set, a user's or a local configuration, other rendering
// choices, a face the stock rules prefer installed, DejaVu Sans missing) keeps the normal path.

// Installs that configuration if the system's is the stock one; whether it did. To be called before
// anything uses fontconfig (before the application is made). Only for a process that draws into files alone: the window's fonts must stay
// the system's.
namespace varnel {

bool UseHeadlessFonts();

}  // namespace varnel
