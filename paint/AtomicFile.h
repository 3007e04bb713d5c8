#pragma once
// Writing a whole file as careful tools do, for pictures and view states. Paths are bytes, as
// the system takes them (QFile::encodeName's form): a name that is not UTF-8 is written under
// exactly that name.
//
// - A symbolic link at the path is followed to the file it names (created there if the link
//   dangles), as cp and shell redirection do; the link stays.
// - A regular file is written under a short temporary name (".varnel-" and 8 random characters,
//   so any name up to NAME_MAX works) in the same folder and renamed onto the final name once
//   every byte is written: a reader sees the old content or the new one, never a part, and after
//   a failure the old file is as it was and no temporary file remains. No sync to disk: the
//   rename keeps the file whole or absent for every reader, which is what these files need.
// - An existing file keeps its permission bits, and its owner and group where the system lets
//   this user keep them (where the group cannot be kept, the group gets no more than others);
//   a new file gets 0666 less the umask, as any created file.
// - Refused with nothing changed: a file with no write permission bit at all (even for root,
//   who may write anything: such a file says it is not to be changed), a file this user may not
//   write (the system's access check), a folder, a missing folder.
// - A target that is not a regular file (a device such as /dev/null, a pipe) cannot be replaced
//   and is written in place, as cp does.
//
// Failures raise EInOutError "Cannot write WHAT to 'NAME': REASON", the name made printable on
// one line (PrintableName) and the reason the system's own (strerror) where it gave one.

#include "PaintExport.h"

#include <functional>
#include <string>
#include <string_view>

namespace varnel {

// Writes bytes as the whole content of the file at path; what names the content in messages
// ("the picture").
VARNEL_PAINT_EXPORT void WriteFileAtomically(const std::string& path, std::string_view bytes, const std::string& what);

// Where produce hands the content, in pieces, as it makes it: each piece goes to the file at once.
using TFileSink = std::function<void(std::string_view)>;

// Writes the content produce makes, streamed, with the same care: a file of any size needs no
// memory for its bytes. Where the target cannot be replaced (a device, a pipe) the content is
// gathered first, so that a failing produce writes nothing there either. An exception from
// produce leaves nothing behind and goes on unchanged; a failure to write raises EInOutError as
// above, from the sink or from here.
VARNEL_PAINT_EXPORT void WriteFileAtomically(const std::string& path, const std::function<void(const TFileSink&)>& produce,
                                             const std::string& what);

// name as it can stand in a one-line message: backslash doubled, newline, carriage return and tab
// as \n, \r, \t, every other control character (C0, DEL, C1, the line and paragraph separators)
// and every byte that is not part of valid UTF-8 as \xHH.
VARNEL_PAINT_EXPORT std::string PrintableName(std::string_view name);

}  // namespace varnel
