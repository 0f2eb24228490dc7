// FTP read and write streams over libcurl, and the parser of folder listings.
//
// A read stream on a URL that ends in "/" lists the folder (the server's LIST
// text is what it reads); on any other URL it downloads the file. A write
// stream stores a file under a temporary name in the same remote folder
// (".~" + the name + "." + six random characters) and renames it over the
// target only once the server confirmed the store: a store that fails leaves
// the server's file as it was, and its temporary is deleted when the server
// still allows it. The stream tells "opened" once the login is done. The
// user name and password travel separately from the URL (a URL's own user
// information is used only when the properties are not set), and the path's
// segments are percent-encoded before they go out. Every transfer has a
// connect time limit and a low-speed limit (nothing moved for a while ends
// it with POSIX error 60, "timed out"), so a hung server ends in an error.
//
// Errors: a reply of the server (530 login denied, 550 no such file, 552
// storage exceeded, 451 ...) comes as domain kCFStreamErrorDomainFTP with the
// reply code; a socket failure as kCFStreamErrorDomainPOSIX with the BSD errno
// number (61 refused, 60 timed out, 54 reset, ...); a host that cannot be
// found as kCFStreamErrorDomainNetDB with EAI_NONAME (8).
//
// Streams of one login that ask for a persistent connection share their
// connections: a transfer that ends leaves its logged-in connection to the
// next stream of that login, and once none has run for a moment the
// connections are closed. The temporaries of stores that failed and could
// not be deleted are remembered (in $XDG_STATE_HOME/Quorvel/ftp-temporaries)
// and deleted, by their exact names, after the next store of that file or
// when the program next leaves that server. A server that refuses to rename
// a store over an existing file has the file deleted and the rename tried
// again.
#pragma once

#include "CFDictionary.h"
#include "CFStream.h"

enum : CFIndex {
  kCFStreamErrorDomainFTP = 6,
  kCFStreamErrorDomainNetDB = 12,
};

CFReadStreamRef CFReadStreamCreateWithFTPURL(CFAllocatorRef alloc, CFURLRef ftpURL);
CFWriteStreamRef CFWriteStreamCreateWithFTPURL(CFAllocatorRef alloc, CFURLRef ftpURL);

extern const CFStringRef kCFStreamPropertyFTPUserName;               // CFString
extern const CFStringRef kCFStreamPropertyFTPPassword;               // CFString
extern const CFStringRef kCFStreamPropertyFTPUsePassiveMode;         // CFBoolean, true by default
extern const CFStringRef kCFStreamPropertyFTPAttemptPersistentConnection;  // CFBoolean
extern const CFStringRef kCFStreamPropertyFTPFetchResourceInfo;      // CFBoolean: "opened" waits for the size
extern const CFStringRef kCFStreamPropertyFTPResourceSize;           // CFNumber (SInt64), read only
extern const CFStringRef kCFStreamPropertyFTPProxy;                  // CFDictionary as SCDynamicStoreCopyProxies gives
// This system's own: folders of a store's path that are missing are made
// (CFBoolean, false by default); the bytes of a store the server took so
// far (CFNumber, SInt64, read only).
extern const CFStringRef kCFStreamPropertyFTPCreateMissingFolders;
extern const CFStringRef kCFStreamPropertyFTPBytesSent;
// Read only, once a stream failed: the server's own line of its last refusal
// (CFString, "421 Too many connections from the same IP address."; nil when
// the server refused nothing); whether the login was done (CFBoolean); and,
// for a store, whether the server would not put the stored file in place of
// the old one even after deleting it (CFBoolean) and whether it had deleted
// the old one by then (CFBoolean).
extern const CFStringRef kCFStreamPropertyFTPServerReply;
extern const CFStringRef kCFStreamPropertyFTPLoggedIn;
extern const CFStringRef kCFStreamPropertyFTPReplaceRefused;
extern const CFStringRef kCFStreamPropertyFTPTargetRemoved;

// Parses the first line of a listing. Answers the bytes the line took (its
// line break included) with *parsed the entry, or nil for a line that holds
// none ("total N", a blank line); 0 when the line is not complete yet; -1
// when it cannot be read. The caller releases the entry.
CFIndex CFFTPCreateParsedResourceListing(CFAllocatorRef alloc, const UInt8* buffer, CFIndex bufferLength,
                                         CFDictionaryRef* parsed);

// The keys of an entry.
extern const CFStringRef kCFFTPResourceMode;     // CFNumber: permission bits (with set-id and sticky)
extern const CFStringRef kCFFTPResourceName;     // CFString
extern const CFStringRef kCFFTPResourceOwner;    // CFString
extern const CFStringRef kCFFTPResourceGroup;    // CFString
extern const CFStringRef kCFFTPResourceLink;     // CFString: a symbolic link's target ("" otherwise)
extern const CFStringRef kCFFTPResourceSize;     // CFNumber (SInt64)
extern const CFStringRef kCFFTPResourceType;     // CFNumber: 4 folder, 8 file, 10 link, 2/6/1/12 devices, pipes, sockets
extern const CFStringRef kCFFTPResourceModDate;  // CFDate
