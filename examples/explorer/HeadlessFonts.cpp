#include "HeadlessFonts.h"

#ifdef VARNEL_HAVE_FONTCONFIG

#include <fontconfig/fontconfig.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr const char* SystemConfiguration = "/etc/fonts/fonts.conf";
constexpr const char* SystemChoices = "/etc/fonts/conf.d";
constexpr const char* Face = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The stock rules' rendering for the face: what 10-hinting-slight, 10-yes-antialias,
// 11-lcdfilter-default and 20-unhint-small-dejavu-sans give it.
constexpr const char* Rules = R"(<fontconfig>
  <match target="pattern"><edit name="hintstyle" mode="append"><const>hintslight</const></edit></match>
  <match target="pattern"><edit name="antialias" mode="append"><bool>true</bool></edit></match>
  <match target="pattern"><edit name="lcdfilter" mode="append"><const>lcddefault</const></edit></match>
  <match target="font">
    <test name="family"><string>DejaVu Sans</string></test>
    <test compare="less" name="pixelsize"><double>7.5</double></test>
    <edit name="hinting"><bool>false</bool></edit>
  </match>
</fontconfig>)";

bool Exists(const std::string& path)
{
    struct stat status;
    return ::stat(path.c_str(), &status) == 0;
}

bool Set(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// A folder fontconfig would read fonts or rules from that holds anything.
bool Holds(const std::string& folder)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return Exists(folder);  // a file, or one that cannot be read: not known to be empty
    bool any = false;
    while (const dirent* entry = ::readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            any = true;
            break;
        }
    ::closedir(dir);
    return any;
}

// The rendering choices among the system's rules are the stock ones: slight hinting, the default
// LCD filter, nothing else that changes how the face is hinted or antialiased.
bool StockChoices()
{
    DIR* dir = ::opendir(SystemChoices);
    if (!dir)
        return false;
    bool slight = false, lcdDefault = false, other = false;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "10-hinting-slight.conf")
            slight = true;
        else if (name == "11-lcdfilter-default.conf")
            lcdDefault = true;
        else if (name == "10-yes-antialias.conf" || name == "10-scale-bitmap-fonts.conf")
            continue;
        else if (name.starts_with("10-") || name.starts_with("11-") || name.starts_with("09-") || name.starts_with("25-unhint"))
            other = true;
    }
    ::closedir(dir);
    return slight && lcdDefault && !other;
}

std::string Home(const char* variable, const char* fallback)
{
    if (Set(variable))
        return std::getenv(variable);
    return Set("HOME") ? std::string(std::getenv("HOME")) + fallback : std::string();
}

bool StockConfiguration()
{
    if (Set("FONTCONFIG_FILE") || Set("FONTCONFIG_PATH") || Set("FONTCONFIG_SYSROOT") || !Set("HOME"))
        return false;
    if (!Exists(SystemConfiguration) || !StockChoices() || Exists("/etc/fonts/local.conf"))
        return false;
    const std::string home = std::getenv("HOME");
    const std::string config = Home("XDG_CONFIG_HOME", "/.config"), data = Home("XDG_DATA_HOME", "/.local/share");
    for (const std::string& own : {config + "/fontconfig", home + "/.fonts.conf", home + "/.fonts.conf.d"})
        if (Exists(own))
            return false;
    // Fonts beyond the system's own, which could hold a face the rules prefer.
    for (const std::string& fonts : {std::string("/usr/local/share/fonts"), data + "/fonts", home + "/.fonts"})
        if (Holds(fonts))
            return false;
    // The stock rules prefer Noto Sans to DejaVu Sans for sans-serif.
    return !Exists("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf")
        && !Exists("/usr/share/fonts/opentype/noto/NotoSans-Regular.ttf") && Exists(Face);
}

// The one face, queried, is the book weight of DejaVu Sans.
bool TheFace(FcConfig* config)
{
    const FcFontSet* fonts = FcConfigGetFonts(config, FcSetApplication);
    if (!fonts || fonts->nfont != 1)
        return false;
    FcChar8* family = nullptr;
    FcChar8* style = nullptr;
    return FcPatternGetString(fonts->fonts[0], FC_FAMILY, 0, &family) == FcResultMatch
        && FcPatternGetString(fonts->fonts[0], FC_STYLE, 0, &style) == FcResultMatch
        && std::strcmp(reinterpret_cast<const char*>(family), "DejaVu Sans") == 0
        && std::strcmp(reinterpret_cast<const char*>(style), "Book") == 0;
}

}  // namespace

bool UseHeadlessFonts()
{
    if (!StockConfiguration())
        return false;
    FcConfig* config = FcConfigCreate();
    if (!config)
        return false;
    // A long export must not have fontconfig swap in the system's configuration midway.
    FcConfigSetRescanInterval(config, 0);
    const bool ready = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(Rules), FcFalse)
                    && FcConfigBuildFonts(config)
                    && FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(Face)) && TheFace(config)
                    && FcConfigSetCurrent(config);
    // From 2.13.1 on the current configuration holds a reference of its own; before, this one is it.
    if (!ready || FcGetVersion() >= 21301)
        FcConfigDestroy(config);
    return ready;
}

#else

bool UseHeadlessFonts() { return false; }

#endif
