// What a document knows of its file as it was last read or written (size,
// modification time, the file's identity), so that a save can tell that
// another program changed the file since and ask before writing over it.
#pragma once

#include "Files.h"
#include "MacTypes.h"
#include "MacWindows.h"

class TDocument;

struct TFileStamp {
  Boolean known = false;  // false: never read or written, or not to be found
  SInt64 size = 0;
  SInt64 seconds = 0;  // modification time
  SInt64 nanoseconds = 0;
  UInt64 device = 0;
  UInt64 inode = 0;
};

// The stamp of the file as it is now (a link's target); unknown when it
// cannot be found.
TFileStamp FileStampOf(const FSRef& file);
// True when the file exists and is not what the stamp saw: written to,
// cut, or replaced by another file. False for an unknown stamp and for a
// file that is gone (a save then only makes it again).
Boolean FileChangedSince(const FSRef& file, const TFileStamp& stamp);

// The answers to the question asked before a save over a changed file.
enum TChangedFileAnswer : SInt16 { kChangedFileOverwrite, kChangedFileCancel, kChangedFileReload };
// Asks whether to write over the file another program changed; "Reload" is
// offered only for a document without changes of its own.
TChangedFileAnswer AskAboutChangedFile(TDocument* document);

// Follows what another program did to the document's file since it was read
// or saved: a changed file is read again when the document has no unsaved
// edits (the caret keeps its line, the view its scroll position); with edits
// the user is asked once whether to take the file's new text or keep theirs
// (kept, a save writes them over the file). A file that is gone is reported
// once; the text stays, marked modified, and a save makes the file again.
void FollowFileOnDisk(TDocument* document);
// The same for the active document of the window, once the event loop is
// back (after an activation or a tab change is over).
void FollowFileOnDiskLater(WindowRef window);
// Before Revert to Saved throws unsaved changes away: true when the user
// chose "Revert" (Cancel is the default button).
Boolean AskRevertChanges(TDocument* document);
