// TFTPStream: one FTP transfer (a folder listing, the upload of a local file
// into a remote folder, or the download of a remote file into a local
// folder). It is made for that transfer, started by one call, reports
// through its notification callback, and releases itself when it ends.
//
// Notification kinds: 1 opened (the login is done), 3 progress, and exactly
// one of 2 (the transfer completed: for an upload, the server confirmed the
// store) or 4 (it failed, with the error) at its end, after which the stream
// is released. A receiver may read the stream's fields and listings during
// the call, never after it. Holders keep the stream's handle, not the
// object: FromHandle gives nil once the stream has ended, so terminating an
// ended stream does nothing.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "CFArray.h"
#include "CFDictionary.h"
#include "CFFTPStream.h"
#include "CFURL.h"
#include "Files.h"
#include "Icons.h"
#include "ShortString.h"
#include "TObjectUnit.h"

// A transfer's identity, copied whole between the FTP pane, the browser,
// documents and streams.
struct FTPConnection {
  Str255 URL;        // listing: the folder URL; download: the remote file URL; upload: the destination
  Str63 hostName;    // filled by the FTP pane
  Boolean upload;
  Str255 userName;
  Str255 password;
  Str255 spare;      // not written by the FTP classes
  UInt32 item;       // the browser item the transfer belongs to
  FSRef local;       // a download's folder; a document's temporary folder
};
static_assert(sizeof(FTPConnection) == 1176, "FTPConnection is copied whole");

// The fields of one listing entry, whole: what an entry is made from and
// what a copy of it that outlives its row holds.
struct FTPListingFields {
  Str255 URL;         // the listing URL + the name, + "/" for a folder
  UInt32 node = 0;    // the browser keeps the entry's tree node in it
  Str63 parentName;   // the listed folder's name, "/" at the server's root
  SInt32 type = 0;    // 4 a folder, 8 a file, others as the listing gives
  SInt32 mode = 0;
  Str255 owner;
  Str255 group;
  SInt64 size = 0;
  Str255 date;        // the short date, a blank and the short time, of the current locale
  Str255 name;        // UTF-8
  Str255 link;        // UTF-8
};

// One entry of a listing, as the stream makes it and a row of the FTP
// browser keeps it: one memory block (NewPtr; DisposePtr frees it) holding
// the numbers, the folder of its URL (the URL of the listed folder, kept
// once for all its entries), and then the texts one after another, each as
// a length byte and its bytes. An entry takes the room its texts need (some
// eighty bytes for a plain file), never that of seven whole short strings,
// so a folder of 200,000 entries is held in some tens of megabytes. The
// block is owned by the stream's listings array until a user takes it.
struct FTPDirectoryListing {
  UInt32 node;        // 0 here; the browser keeps the entry's tree node in it
  SInt32 type;
  SInt32 mode;
  UInt32 length;      // the whole block's, texts included
  SInt64 size;

  // The texts, in their order in the block. The URL's last part is kept
  // only where it is not the name as URLs write it (+ "/" for a folder).
  enum Text { kURLTail, kOwner, kGroup, kDate, kName, kLink, kTexts };
  std::string_view TextView(Text which) const;
  Str255 URL() const;
  // The URL's folder: the listed folder's URL (ends in "/").
  const std::string& FolderURL() const;
  // The listed folder's name: the last name of the folder URL when it has
  // more than scheme and host, else "/".
  Str63 parentName() const;
  Str255 owner() const { return Str255::FromBytes(TextView(kOwner).data(), TextView(kOwner).size()); }
  Str255 group() const { return Str255::FromBytes(TextView(kGroup).data(), TextView(kGroup).size()); }
  Str255 date() const { return Str255::FromBytes(TextView(kDate).data(), TextView(kDate).size()); }
  Str255 name() const { return Str255::FromBytes(TextView(kName).data(), TextView(kName).size()); }
  Str255 link() const { return Str255::FromBytes(TextView(kLink).data(), TextView(kLink).size()); }
  FTPListingFields Fields() const;

  // A new block holding the fields (the parent name is the URL's); nil when
  // there is no memory.
  static FTPDirectoryListing* Create(const FTPListingFields& fields);
  // A copy of a block (its whole length); nil when there is no memory.
  static FTPDirectoryListing* Copy(const FTPDirectoryListing& entry);
  // The block at the start of the bytes, when they hold a whole one made in
  // this run of the program (a cached block read back); nil otherwise.
  static FTPDirectoryListing* Read(const UInt8* bytes, size_t count);
};
typedef FTPDirectoryListing* FTPDirectoryListingPtr;

class TFTPStream;
typedef void (*FTPStreamNotificationCallback)(SInt16 kind, float ratio, CFStreamError error, TFTPStream* stream,
                                              void* userData);

// A stream's weak handle: never reused within a run of the program.
typedef UInt32 FTPStreamHandle;

enum : SInt16 {
  kFTPNotifyOpened = 1,
  kFTPNotifyFinished = 2,
  kFTPNotifyProgress = 3,
  kFTPNotifyFailed = 4,
};

// Errors of the stream itself (not of the server or the network).
enum : CFIndex { kFTPStreamErrorDomain = kCFStreamErrorDomainCustom };
enum : SInt32 {
  kFTPErrorUnreadableListing = 1,  // the server's listing is not one the parser reads
  kFTPErrorListingTooLarge = 2,    // the listing went past the most a listing may hold
};

// The most a folder listing may hold: past either, the listing stops with
// kFTPErrorListingTooLarge rather than grow without end (a folder of that
// many entries is no site's, and a server that sends more is broken or
// hostile).
constexpr CFIndex kFTPListingMostEntries = 1000000;
constexpr SInt64 kFTPListingMostBytes = SInt64(256) << 20;

constexpr CFIndex kFTPBufferSize = 32768;

class TFTPStream : public TObject {
 public:
  TFTPStream();

  virtual Boolean Download(CFStringRef url, CFURLRef folder, CFStringRef user, CFStringRef password);
  // The file goes under its own name into the folder URL: the server takes
  // it under a temporary name and renames it over the target once the
  // store is confirmed, so a failure never harms the file there.
  virtual Boolean Upload(CFStringRef url, CFURLRef file, CFStringRef user, CFStringRef password);
  virtual Boolean DirectoryListing(CFStringRef url, CFStringRef user, CFStringRef password);
  virtual void HandleNotification(SInt16 kind, float ratio, CFStreamError error);
  virtual void Terminate();
  virtual void SetCallback(FTPStreamNotificationCallback callback, void* userData);
  virtual Str255 GetFileRatioString();
  virtual CFRange GetTransferRatio();
  virtual FTPDirectoryListingPtr NewDirectoryListing(CFDictionaryRef entry);
  virtual void SetUserNamePassword(CFTypeRef stream, CFStringRef user, CFStringRef password);
  virtual void SetFTPProxy(CFTypeRef stream, CFDictionaryRef& proxies);
  virtual void Release();
  // Free ends a stream as Release does.
  void Free() override { Release(); }

  // The entries of a listing, taken out of fListings: the caller owns them
  // (DisposePtr each).
  std::vector<FTPDirectoryListingPtr> TakeListings();

  FTPStreamHandle GetHandle() const { return fHandle; }
  // The file a download writes (its final place); empty for other transfers.
  const std::string& LocalPath() const { return fLocalPath; }
  // The stream of a handle while it runs; nil once it has ended or was released.
  static TFTPStream* FromHandle(FTPStreamHandle handle);
  // Terminates the stream of a handle; does nothing when it has ended.
  static void TerminateHandle(FTPStreamHandle handle);

  FTPConnection fConnection{};
  CFWriteStreamRef fWriteStream = nullptr;
  CFReadStreamRef fReadStream = nullptr;
  CFDictionaryRef fProxies = nullptr;
  SInt64 fTotalSize = 0;
  UInt32 fTransferred = 0;
  UInt32 fPending = 0;
  UInt8* fBuffer = nullptr;
  CFMutableArrayRef fListings = nullptr;
  FTPStreamNotificationCallback fCallback = nullptr;
  void* fUserData = nullptr;
  // Set before Upload: the folders of the destination that are missing are made.
  bool fCreateFolders = false;
  // Set before the transfer starts: its connection is kept for the next
  // transfer of the same login, which then needs no login of its own.
  bool fPersistent = false;
  // What the server said of a failure, read when the stream failed: its own
  // line of refusal ("421 Too many connections ..."), whether the login was
  // done (kind 1 told), and, for a store, whether the server would not put
  // the file in place of the old one and whether it had deleted that one.
  std::string fServerReply;
  // Called when the stream is released before it ended (terminated): its
  // owner learns that no end will be told.
  std::function<void()> fOnEarlyRelease;
  bool fOpened = false;
  bool fReplaceRefused = false;
  bool fTargetRemoved = false;
  // The most a listing of this stream may hold (entries, bytes of text).
  CFIndex fMostEntries = kFTPListingMostEntries;
  SInt64 fMostListingBytes = kFTPListingMostBytes;

 protected:
  ~TFTPStream() override;

 private:
  static void DirectoryListingCallback(CFReadStreamRef stream, CFStreamEventType event, void* info);
  static void DownloadCallback(CFReadStreamRef stream, CFStreamEventType event, void* info);
  static void UploadCallback(CFWriteStreamRef stream, CFStreamEventType event, void* info);

  void ListingEvent(CFStreamEventType event);
  void DownloadEvent(CFStreamEventType event);
  void UploadEvent(CFStreamEventType event);
  // Parses the buffer's first `count` bytes into entries and keeps the tail
  // as pending. A line that cannot be read costs only its entry: it is
  // passed over, and with it the entry just before it, which a name holding
  // a line break has cut in two.
  void ParseListing(CFIndex count);
  // Tells the end (kind 2) or the failure (kind 4), once; the stream is
  // released when the notification has returned.
  void End(SInt16 kind, CFStreamError error);
  void Notify(SInt16 kind, float ratio, CFStreamError error);
  // Reads what the server said of a failure into the fields above.
  void ReadServerAnswer();
  bool StartFailed();
  // Starts the stream to or from the server: its events come to the callback
  // on this thread's run loop, it signs in and goes through the system's
  // proxies, with the flag property set where there is one. False, and this
  // stream released, when it does not start.
  template <typename Stream, typename Callback>
  bool OpenServerStream(Stream stream, Callback callback, CFStringRef user, CFStringRef password, CFStringRef flag);
  void Detach();
  void BeforeEvent();
  void AfterEvent();

  FTPStreamHandle fHandle;
  int fDepth = 0;           // callbacks of this stream running
  bool fEnded = false;      // kind 2 or 4 told
  bool fReleased = false;   // released; freed once no callback runs
  bool fEndOfFile = false;  // an upload's local file is all read
  bool fLastLineWasEntry = false;  // a listing's last line gave its last entry
  int fUnreadableLines = 0;        // lines of a listing that gave no entry and could not be read
  SInt64 fListingBytes = 0;        // the text of a listing read so far
  // What the entries of a listing share, worked out once: the text of the
  // last date written, and the listed folder's name.
  struct ListingMemo {
    bool dated = false, parented = false;
    CFAbsoluteTime date = 0;
    Str255 dateText;
    Str255 parentOf;
    Str63 parentName;
  } fListingMemo;
  std::string fLocalPath;   // a download's file, and the file it is written to until it ends
  std::string fTempPath;
};

// The user message of a stream error.
Str255 GetStreamErrorString(CFStreamError error);
// Whether the error is that of a listing stopped for its size.
bool FTPListingTooLarge(CFStreamError error);
// The message of a listing stopped for its size, naming the folder (its
// path on the server): 'The folder "/www/big/" holds more than ...'.
std::string FTPListingTooLargeMessage(const std::string& folderPath);
// The message of a transfer that failed: how much of it had moved when its
// connection was lost ("The connection was lost after 6.2 of 20.0 MB."),
// else the stream error's message.
Str255 GetTransferErrorString(CFStreamError error, TFTPStream* stream);
// The date of a listing entry: the short date, a blank and the short time,
// of the current locale. The caller releases it.
CFStringRef FTPDateText(CFDateRef date);
// "6.2 of 20.0 MB", "3.0 of 40.0 KB", "5 of 9 bytes" (by the total's size).
std::string FTPAmountText(SInt64 done, SInt64 total);
// The text ending in a full stop (one is added when it has none).
std::string FTPSentence(const std::string& text);
// Whether the error is the loss of the connection (reset, broken, timed out).
bool FTPConnectionLost(CFStreamError error);
// Whether a transfer that failed so was refused a connection by the server
// (421 before the login was done): it may be tried again later.
bool FTPConnectionRefusedByServer(CFStreamError error, TFTPStream* stream);
// The sentence a failed upload ends with: what became of the server's file
// ("The file on the server is unchanged.").
std::string FTPUploadOutcome(TFTPStream* stream);
// The icon of a listing entry; the caller releases it. The toolbox status goes to Err.
IconRef GetFTPListingIcon(FTPDirectoryListingPtr entry);
// The array callbacks of the listings array.
const void* RetainListingCallback(CFAllocatorRef allocator, const void* value);
void ReleaseListingCallback(CFAllocatorRef allocator, const void* value);
// Transfers that run to their end unobserved.
void SimpleDownload(const Str255& url, const Str255& user, const Str255& password, const FSRef& folder);
void SimpleUpload(const Str255& url, const Str255& user, const Str255& password, const FSRef& file);

// A CFURL for the URL text of a transfer (ftp://host[:port]/path, the path's
// names as they are, blanks and all): each path segment is percent-encoded;
// a "%" that already starts an escape ("%20") is kept. Nil for a text that
// is no FTP URL.
CFURLRef FTPCreateURL(CFStringRef text);
// A remote name as it stands in the URL text of the FTP classes: the name as
// it is but each "%" written "%25", so that it never reads as an escape (a
// file named "%2E%2E%2Fx" stays that one name).
std::string FTPURLName(const std::string& name);
// How a transfer names a file stored into folder (a URL text ending in "/"
// or not): the folder with its "%20" read as blanks, then the file's name
// as FTPURLName writes it; the key of its transfer.
std::string FTPShownDestination(const std::string& folder, const std::string& name);
// The names of a URL text's path with their escapes read back ("%25" a "%",
// "%20" a blank): the server's own path.
std::string FTPNameOfURLText(const std::string& text);
// Text of the short strings the FTP classes keep (UTF-8, cut at 255 bytes on
// a character boundary), and back.
Str255 FTPShortString(CFStringRef text);
CFStringRef FTPCreateString(const Str255& text);
