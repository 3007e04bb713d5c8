#include "HeadlessFonts.h"

#ifdef VARNEL_HAVE_FONTCONFIG

#include <fontconfig/fontconfig.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace varnel {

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

// The system's cache of the face's folder, when it is up to date: the face read from it, in place
// of querying the file (2 of the 26 million instructions a tiny export then runs).
constexpr const char* Cached = R"(<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <selectfont>
    <acceptfont><glob>/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf</glob></acceptfont>
    <rejectfont><glob>*</glob></rejectfont>
  </selectfont>
</fontconfig>)";

const FcChar8* Text(const char* text) { return reinterpret_cast<const FcChar8*>(text); }

bool FromCache(FcConfig* config)
{
    if (!FcConfigParseAndLoadFromMemory(config, Text("<fontconfig><cachedir>/var/cache/fontconfig</cachedir></fontconfig>"), FcFalse))
        return false;
    FcCache* cache = FcDirCacheLoad(Text("/usr/share/fonts/truetype/dejavu"), config, nullptr);
    if (!cache)
        return false;  // scanning the folder would cost more than the one file
    FcDirCacheUnload(cache);
    return FcConfigParseAndLoadFromMemory(config, Text(Cached), FcFalse);
}

// The configuration's one face is the book weight of DejaVu Sans.
bool TheFace(FcConfig* config)
{
    const FcPattern* face = nullptr;
    for (const FcSetName set : {FcSetSystem, FcSetApplication})
        if (const FcFontSet* fonts = FcConfigGetFonts(config, set))
            for (int k = 0; k < fonts->nfont; ++k) {
                if (face)
                    return false;
                face = fonts->fonts[k];
            }
    FcChar8* family = nullptr;
    FcChar8* style = nullptr;
    return face && FcPatternGetString(face, FC_FAMILY, 0, &family) == FcResultMatch
        && FcPatternGetString(face, FC_STYLE, 0, &style) == FcResultMatch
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
    bool ready = FcConfigParseAndLoadFromMemory(config, Text(Rules), FcFalse);
    if (ready) {
        const bool cached = FromCache(config);
        ready = FcConfigBuildFonts(config) && (cached || FcConfigAppFontAddFile(config, Text(Face)))
             && TheFace(config) && FcConfigSetCurrent(config);
    }
    // From 2.13.1 on the current configuration holds a reference of its own; before, this one is it.
    if (!ready || FcGetVersion() >= 21301)
        FcConfigDestroy(config);
    return ready;
}

}  // namespace varnel

#else

namespace varnel {

bool UseHeadlessFonts() { return false; }

}  // namespace varnel

#endif
