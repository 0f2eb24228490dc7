// URLs: file URLs ("file:///path", white space and non-ASCII characters
// percent-escaped as UTF-8) and network URLs such as
// "ftp://user:password@host:port/path". A URL is its string plus an optional
// base URL; a URL without a scheme is relative to that base.
//
// Every creator takes hostile input: a string that is not a valid URL (a raw
// space, a stray "%", a bad port, ...) gives nil, never a half-made URL.
#pragma once

#include "CFBase.h"
#include "CFString.h"

typedef CFIndex CFURLPathStyle;
enum : CFURLPathStyle {
  kCFURLPOSIXPathStyle = 0,
  kCFURLHFSPathStyle = 1,      // not available here: creators give nil
  kCFURLWindowsPathStyle = 2,  // not available here: creators give nil
};

CFTypeID CFURLGetTypeID();

// ---------------------------------------------------------------------------
// Creation (Create rule)

// Nil when the string is not a valid URL. With a base, a string without a
// scheme is a URL relative to that base.
CFURLRef CFURLCreateWithString(CFAllocatorRef allocator, CFStringRef URLString, CFURLRef baseURL);
// The bytes are read in the encoding; characters outside ASCII are
// percent-escaped with their bytes in that encoding. Nil as above.
CFURLRef CFURLCreateWithBytes(CFAllocatorRef allocator, const UInt8* URLBytes, CFIndex length,
                              CFStringEncoding encoding, CFURLRef baseURL);
// A file URL from a POSIX path. isDirectory gives the path a trailing "/"
// (and its absence removes one). A relative path gives a URL relative to the
// working folder (the URL's base). Nil for an empty path or another style.
CFURLRef CFURLCreateWithFileSystemPath(CFAllocatorRef allocator, CFStringRef filePath,
                                       CFURLPathStyle pathStyle, Boolean isDirectory);
// The same from the path's bytes as the file system holds them (any bytes but NUL).
CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef allocator, const UInt8* buffer,
                                                 CFIndex bufLen, Boolean isDirectory);
// The URL resolved against its base, with no base; the URL itself (retained)
// when it has none.
CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL);

// ---------------------------------------------------------------------------
// Parts. The Copy functions follow the Create rule and give nil when the part
// is absent; scheme, host and account come from the base when a relative URL
// has none of its own.

CFStringRef CFURLGetString(CFURLRef anURL);  // Get rule
CFURLRef CFURLGetBaseURL(CFURLRef anURL);    // Get rule
CFStringRef CFURLCopyScheme(CFURLRef anURL);
// Host, user name and password are given with their percent escapes replaced.
CFStringRef CFURLCopyHostName(CFURLRef anURL);
SInt32 CFURLGetPortNumber(CFURLRef anURL);  // -1 when the URL has no port
CFStringRef CFURLCopyUserName(CFURLRef anURL);
CFStringRef CFURLCopyPassword(CFURLRef anURL);
// The path as written, percent escapes kept ("" when the URL has none).
CFStringRef CFURLCopyPath(CFURLRef anURL);
// The path with escapes replaced, without a trailing "/" (except for "/"
// itself). Relative URLs give their relative path. Nil for another style or
// a path whose escapes are not UTF-8.
CFStringRef CFURLCopyFileSystemPath(CFURLRef anURL, CFURLPathStyle pathStyle);
// The path's bytes for the file system, NUL-terminated. False when the URL is
// no file URL, the buffer is too small, or the path holds an escaped NUL.
Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean resolveAgainstBase, UInt8* buffer,
                                         CFIndex maxBufLen);
// The last path component with escapes replaced ("/" for the root, "" for no path).
CFStringRef CFURLCopyLastPathComponent(CFURLRef url);
// The extension of the last component without the dot; nil when there is none.
CFStringRef CFURLCopyPathExtension(CFURLRef url);
Boolean CFURLHasDirectoryPath(CFURLRef anURL);

// ---------------------------------------------------------------------------
// Derived URLs (Create rule). They keep the base of the URL they start from.

// Appends a "/" (when the path lacks one) and the component, escaped, plus a
// "/" when isDirectory.
CFURLRef CFURLCreateCopyAppendingPathComponent(CFAllocatorRef allocator, CFURLRef url,
                                               CFStringRef pathComponent, Boolean isDirectory);
// The folder that holds the last component, as a directory URL; the root stays the root.
CFURLRef CFURLCreateCopyDeletingLastPathComponent(CFAllocatorRef allocator, CFURLRef url);
CFURLRef CFURLCreateCopyAppendingPathExtension(CFAllocatorRef allocator, CFURLRef url,
                                               CFStringRef extension);
CFURLRef CFURLCreateCopyDeletingPathExtension(CFAllocatorRef allocator, CFURLRef url);

// ---------------------------------------------------------------------------
// Percent escapes (Create rule)

// Escapes, as %XX of the character's bytes in the encoding, every character
// that may not stand in a URL (white space, non-ASCII, "%", quotes, ...) and
// those of legalURLCharactersToBeEscaped, except those of
// charactersToLeaveUnescaped. Nil when a character has no bytes in the encoding.
CFStringRef CFURLCreateStringByAddingPercentEscapes(CFAllocatorRef allocator, CFStringRef originalString,
                                                    CFStringRef charactersToLeaveUnescaped,
                                                    CFStringRef legalURLCharactersToBeEscaped,
                                                    CFStringEncoding encoding);
// Replaces the escapes (read as UTF-8) whose character is not in
// charactersToLeaveEscaped: an empty string replaces all, nil replaces none.
// Nil when an escape is malformed or the bytes are not valid UTF-8.
CFStringRef CFURLCreateStringByReplacingPercentEscapes(CFAllocatorRef allocator, CFStringRef originalString,
                                                       CFStringRef charactersToLeaveEscaped);
// The same with the escaped bytes read in the encoding.
CFStringRef CFURLCreateStringByReplacingPercentEscapesUsingEncoding(CFAllocatorRef allocator,
                                                                    CFStringRef origString,
                                                                    CFStringRef charsToLeaveEscaped,
                                                                    CFStringEncoding encoding);
// The URL's string as bytes in the encoding (white space is always escaped in
// a URL, so escapeWhitespace changes nothing).
CFDataRef CFURLCreateData(CFAllocatorRef allocator, CFURLRef url, CFStringEncoding encoding,
                          Boolean escapeWhitespace);

// ---------------------------------------------------------------------------
// Whole resources. Only file URLs are served; other schemes fail with
// kCFURLUnknownSchemeError.

typedef CFIndex CFURLError;
enum : CFIndex {
  kCFURLUnknownError = -10,
  kCFURLUnknownSchemeError = -11,
  kCFURLResourceNotFoundError = -12,
  kCFURLResourceAccessViolationError = -13,
  kCFURLRemoteHostUnavailableError = -14,
  kCFURLImproperArgumentsError = -15,
  kCFURLUnknownPropertyKeyError = -16,
  kCFURLPropertyKeyUnavailableError = -17,
  kCFURLTimeoutError = -18,
};

// Property keys of file resources.
extern const CFStringRef kCFURLFileExists;                // CFBoolean
extern const CFStringRef kCFURLFileDirectoryContents;     // CFArray of the folder's item URLs
extern const CFStringRef kCFURLFileLength;                // CFNumber (bytes)
extern const CFStringRef kCFURLFileLastModificationTime;  // CFDate
extern const CFStringRef kCFURLFilePOSIXMode;             // CFNumber (permission bits); also written
extern const CFStringRef kCFURLFileOwnerID;               // CFNumber (user id)

// Reads the whole file into *resourceData and the desired properties into
// *properties (every property when desiredProperties is nil). Either output
// may be nil to skip it. False (and *errorCode set) when the file cannot be
// read: kCFURLResourceNotFoundError for a missing file.
Boolean CFURLCreateDataAndPropertiesFromResource(CFAllocatorRef alloc, CFURLRef url, CFDataRef* resourceData,
                                                 CFDictionaryRef* properties, CFArrayRef desiredProperties,
                                                 SInt32* errorCode);
// Replaces the file's contents with the data, atomically (the new contents
// go to a temporary file in the same folder, which is then renamed over the
// file) and keeping the file's permission bits. A directory URL with no data
// creates the folder. kCFURLFilePOSIXMode among the properties sets the mode.
Boolean CFURLWriteDataAndPropertiesToResource(CFURLRef url, CFDataRef dataToWrite, CFDictionaryRef propertiesToWrite,
                                              SInt32* errorCode);
// Removes the file (or the empty folder).
Boolean CFURLDestroyResource(CFURLRef url, SInt32* errorCode);
