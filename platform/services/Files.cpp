// The File Manager's items: references from paths, catalog information,
// creating, renaming, moving, copying and deleting, FSSpecs and dates.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CFString.h"
#include "FilesInternal.h"

namespace files {

// ---------------------------------------------------------------------------
// Statuses

OSErr ErrnoToOSErr(int err) {
  // Maps a POSIX errno value to the nearest File Manager status. Zero gives noErr and any value
  // not listed gives ioErr, so callers can pass errno straight through after a failed system call.
  switch (err) {
    case 0: return noErr;
    case ENOENT:
    // A symbolic-link loop is reported like a missing item, since the path cannot lead to
    // anything.
    case ELOOP: return fnfErr;
    case ENOTDIR: return dirNFErr;
    case EEXIST: return dupFNErr;
    case ENOTEMPTY:
    case EBUSY:
    // A folder that still has items cannot be removed, so it is reported as busy, like an item in
    // use.
    case ETXTBSY: return fBsyErr;
    case EACCES:
    case EPERM:
    case EROFS: return permErr;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return dskFulErr;
    case ENAMETOOLONG: return bdNamErr;
    case EMFILE:
    case ENFILE: return tmfoErr;
    case EXDEV: return diffVolErr;
    case EISDIR: return notAFileErr;
    case EINVAL: return paramErr;
    case ENOMEM: return memFullErr;
    default: return ioErr;
  }
}

// ---------------------------------------------------------------------------
// Names

namespace {

// Encodes one code point as UTF-8 in 1 to 4 bytes, chosen by the thresholds below. For example,
// U+00E9 takes the two-byte branch: 0xC0|(0xE9>>6) gives 0xC3, and 0x80|(0xE9&0x3F) gives 0xA9.
// Callers pass values up to 0x10FFFF, and never lone surrogates.
void AppendUTF8(std::string* out, UInt32 c) {
  if (c < 0x80) {
    *out += char(c);
  } else if (c < 0x800) {
    *out += char(0xC0 | (c >> 6));
    *out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += char(0xE0 | (c >> 12));
    *out += char(0x80 | ((c >> 6) & 0x3F));
    *out += char(0x80 | (c & 0x3F));
  } else {
    *out += char(0xF0 | (c >> 18));
    *out += char(0x80 | ((c >> 12) & 0x3F));
    *out += char(0x80 | ((c >> 6) & 0x3F));
    *out += char(0x80 | (c & 0x3F));
  }
}

// The length of the valid UTF-8 sequence at s (0 when it is not one) and its
// code point.
size_t DecodeUTF8(const unsigned char* s, size_t n, UInt32* c) {
  // Reads s[0] without checking, so n must be at least 1. The caller's loop keeps i below the
  // size, which guarantees this.
  unsigned char b = s[0];
  if (b < 0x80) {
    *c = b;
    return 1;
  }
  // lo and hi narrow the range allowed for the first continuation byte only. E0 needs at least A0,
  // which rejects overlong forms below U+0800. ED stops at 9F, which rejects surrogates. F0 needs
  // at least 90, and F4 stops at 8F, which rejects values above U+10FFFF. Lead bytes C0, C1, F5
  // and above, and stray continuation bytes, all return 0.
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
    *c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    *c = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;  // no encoded surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    *c = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is treated as invalid, not read past the end.
  if (n < len) return 0;
  for (size_t i = 1; i < len; ++i) {
    unsigned char t = s[i];
    // Each continuation byte adds six bits. For example, E2 82 AC starts with 2, becomes 0x82,
    // then 0x20AC.
    if (t < (i == 1 ? lo : 0x80) || t > (i == 1 ? hi : 0xBF)) return 0;
    *c = (*c << 6) | (t & 0x3F);
  }
  return len;
}

}  // namespace

// Converts a UTF-16 name into the UTF-8 bytes used on disk. It rejects empty names, names over 255
// units, broken surrogate pairs, NUL, slash, "." and "..". On failure, out may hold a partial
// result.
OSErr NameFromUnicode(const UniChar* name, UniCharCount length, std::string* out) {
  if (length == 0 || name == nullptr) return bdNamErr;
  if (length > 255) return errFSNameTooLong;
  out->clear();
  for (UniCharCount i = 0; i < length; ++i) {
    UInt32 c = name[i];
    // A high surrogate must be followed by a low one. For example, D83D DE00 combines to 0x10000 +
    // (0x3D<<10) + 0x200 = 0x1F600, and the loop skips the second unit.
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= length || name[i + 1] < 0xDC00 || name[i + 1] > 0xDFFF) return bdNamErr;
      c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      // A lone low surrogate in DC80–DCFF stands for the raw byte 0x80–0xFF. This undoes the
      // escaping in NameToUnicode, so names that are not valid UTF-8 still round-trip. Other lone
      // low surrogates are rejected.
      if (c < 0xDC80 || c > 0xDCFF) return bdNamErr;
      *out += char(c - 0xDC00);  // a byte of a name that was not UTF-8
      continue;
    }
    // NUL and slash cannot appear in one path component. The escaped bytes above skip this check
    // because they are all 0x80 or more.
    if (c == 0 || c == '/') return bdNamErr;
    AppendUTF8(out, c);
  }
  // The check runs on the converted bytes, because these two names would mean the folder itself or
  // its parent.
  if (*out == "." || *out == "..") return bdNamErr;
  return noErr;
}

// The reverse of NameFromUnicode. Valid UTF-8 is decoded. Every byte that does not start a valid
// sequence becomes the unit 0xDC00+byte. Because all bytes below 0x80 decode, escapes always fall
// in DC80–DCFF.
OSErr NameToUnicode(std::string_view name, HFSUniStr255* out) {
  UInt16 n = 0;
  // Appends one unit and refuses once 255 are stored. A character above U+FFFF needs two units,
  // both checked.
  auto put = [&](UniChar u) {
    if (n >= 255) return false;
    out->unicode[n++] = u;
    return true;
  };
  const auto* s = reinterpret_cast<const unsigned char*>(name.data());
  size_t i = 0;
  while (i < name.size()) {
    UInt32 c;
    size_t len = DecodeUTF8(s + i, name.size() - i, &c);
    bool ok;
    if (len == 0) {
      ok = put(UniChar(0xDC00 + s[i]));
      len = 1;
    } else if (c >= 0x10000) {
      ok = put(UniChar(0xD800 + ((c - 0x10000) >> 10))) && put(UniChar(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      ok = put(UniChar(c));
    }
    // On overflow, length is reset to 0 so the caller never sees a truncated name as valid.
    if (!ok) {
      out->length = 0;
      return errFSNameTooLong;
    }
    i += len;
  }
  out->length = n;
  return noErr;
}

// Counts UTF-16 units, the same units NameFromUnicode limits. out is cleared first, so every
// failure leaves it empty.
OSErr NameFromCFString(CFStringRef name, std::string* out) {
  out->clear();
  if (name == nullptr) return bdNamErr;
  CFIndex length = CFStringGetLength(name);
  if (length <= 0) return bdNamErr;
  if (length > 255) return errFSNameTooLong;
  // The length checks above keep the copy within this 255-unit buffer.
  UniChar units[255];
  CFStringGetCharacters(name, CFRangeMake(0, length), units);
  return NameFromUnicode(units, UniCharCount(length), out);
}

// Goes through UTF-16 first so that the 63-unit FSSpec limit is checked before conversion. out[0]
// is zeroed at the start, so a failure leaves an empty Pascal string.
OSErr NameToMacRoman(const std::string& name, StrFileName out) {
  out[0] = 0;
  HFSUniStr255 units;
  OSErr err = NameToUnicode(name, &units);
  if (err != noErr) return err;
  if (units.length > 63) return errFSNameTooLong;
  CFStringRef s = CFStringCreateWithCharacters(kCFAllocatorDefault, units.unicode, units.length);
  if (s == nullptr) return bdNamErr;
  // 64 bytes hold the length byte plus 63 characters. The conversion fails, and bdNamErr is
  // returned, when a character has no MacRoman form.
  Boolean ok = CFStringGetPascalString(s, out, 64, kCFStringEncodingMacRoman);
  CFRelease(s);
  return ok ? OSErr(noErr) : OSErr(bdNamErr);
}

// An empty Pascal string is rejected. Otherwise the name gets the same checks as a Unicode name
// after conversion through CFString.
OSErr NameFromMacRoman(ConstStr255Param name, std::string* out) {
  if (name == nullptr || name[0] == 0) return bdNamErr;
  CFStringRef s = CFStringCreateWithPascalString(kCFAllocatorDefault, name, kCFStringEncodingMacRoman);
  if (s == nullptr) return bdNamErr;
  OSErr err = NameFromCFString(s, out);
  CFRelease(s);
  return err;
}

// ---------------------------------------------------------------------------
// Dates

namespace {

// The offset between the 1904 epoch of UTCDateTime and the 2001 epoch of CFAbsoluteTime.
constexpr double kSecondsFrom1904To2001 = 3061152000.0;
// The offset between the 1904 epoch and the Unix epoch of timespec.
constexpr SInt64 kSecondsFrom1904To1970 = 2082844800;

// A UTCDateTime holds 48 bits of seconds since 1904, split into highSeconds (16) and lowSeconds
// (32), plus a fraction in 1/65536 seconds.
UTCDateTime DateFromTimespec(const struct timespec& ts) {
  UTCDateTime d{0, 0, 0};
  SInt64 secs = SInt64(ts.tv_sec) + kSecondsFrom1904To1970;
  // Times before 1904 cannot be represented and come back as the zero date.
  if (secs < 0) return d;
  // Times past the 48-bit range are clamped to the last representable second instead of wrapping.
  if (secs >= (SInt64(1) << 48)) secs = (SInt64(1) << 48) - 1;
  d.highSeconds = UInt16(UInt64(secs) >> 32);
  d.lowSeconds = UInt32(secs);
  // Nanoseconds are scaled to 65536ths and truncated. For example, 500000000 ns gives 32768.
  // Shifting in 64 bits keeps 999999999<<16 from overflowing.
  d.fraction = UInt16((UInt64(ts.tv_nsec) << 16) / 1000000000u);
  return d;
}

// The inverse of DateFromTimespec. For example, fraction 32768 maps back to 500000000 ns. A round
// trip can lose up to one 65536th of a second through truncation.
struct timespec TimespecFromDate(const UTCDateTime& d) {
  SInt64 secs = (SInt64(d.highSeconds) << 32) | d.lowSeconds;
  struct timespec ts;
  ts.tv_sec = time_t(secs - kSecondsFrom1904To1970);
  ts.tv_nsec = long((UInt64(d.fraction) * 1000000000u) >> 16);
  return ts;
}

}  // namespace

}  // namespace files

using namespace files;

// Adds the fraction as a real number. For example, lowSeconds 3061152000 with fraction 32768 gives
// 0.5, half a second after the 2001 epoch.
OSStatus UCConvertUTCDateTimeToCFAbsoluteTime(const UTCDateTime* iUTCDate, CFAbsoluteTime* oCFTime) {
  if (iUTCDate == nullptr || oCFTime == nullptr) return paramErr;
  double secs = double((UInt64(iUTCDate->highSeconds) << 32) | iUTCDate->lowSeconds);
  *oCFTime = secs - kSecondsFrom1904To2001 + iUTCDate->fraction / 65536.0;
  return noErr;
}

OSStatus UCConvertCFAbsoluteTimeToUTCDateTime(CFAbsoluteTime iCFTime, UTCDateTime* oUTCDate) {
  // NaN is rejected up front, since none of the range checks below would catch it.
  if (oUTCDate == nullptr || std::isnan(iCFTime)) return paramErr;
  double since1904 = iCFTime + kSecondsFrom1904To2001;
  // Negative infinity also ends up here. Positive infinity ends up at the overflow check.
  if (since1904 < 0) return kUTCUnderflowErr;
  double whole = std::floor(since1904);
  // The fraction is rounded to the nearest 65536th. A value just below the next second, such as
  // .99999, rounds to 65536, which the next step carries into the seconds.
  double frac = std::round((since1904 - whole) * 65536.0);
  if (frac >= 65536.0) {
    whole += 1;
    frac = 0;
  }
  // The 48 bits of seconds that highSeconds and lowSeconds can hold.
  if (whole >= 281474976710656.0) return kUTCOverflowErr;  // 2^48
  UInt64 secs = UInt64(whole);
  oUTCDate->highSeconds = UInt16(secs >> 32);
  oUTCDate->lowSeconds = UInt32(secs);
  oUTCDate->fraction = UInt16(frac);
  return noErr;
}

UTCDateTime FSUTCDateTimeFromTimespec(const struct timespec& time) { return DateFromTimespec(time); }

namespace files {

// ---------------------------------------------------------------------------
// Catalog information

namespace {

// Extended attribute in the user namespace that holds 32 bytes: 16 of Finder information, then 16
// of extended information.
constexpr char kFinderInfoAttribute[] = "user.quorvel.finderinfo";

// Big-endian byte helpers, so the stored form does not depend on the host's byte order.
UInt16 BE16(const UInt8* p) { return UInt16((p[0] << 8) | p[1]); }
UInt32 BE32(const UInt8* p) { return (UInt32(p[0]) << 24) | (UInt32(p[1]) << 16) | (UInt32(p[2]) << 8) | p[3]; }
void PutBE16(UInt8* p, UInt16 v) {
  p[0] = UInt8(v >> 8);
  p[1] = UInt8(v);
}
void PutBE32(UInt8* p, UInt32 v) {
  for (int i = 0; i < 4; ++i) p[i] = UInt8(v >> (24 - 8 * i));
}

// The stored form is big-endian: a file's information starts with two 32-bit
// codes, a folder's with four 16-bit coordinates; both end in four 16-bit
// fields. The extended information is kept as the caller gave it.
void DecodeFinderInfo(const UInt8* stored, bool folder, UInt8* finderInfo) {
  if (folder) {
    FolderInfo f;
    // Bytes 0–7 are top, left, bottom, right. Points are stored v then h, matching
    // EncodeFinderInfo.
    f.windowBounds = Rect{SInt16(BE16(stored)), SInt16(BE16(stored + 2)), SInt16(BE16(stored + 4)),
                          SInt16(BE16(stored + 6))};
    f.finderFlags = BE16(stored + 8);
    f.location = Point{SInt16(BE16(stored + 10)), SInt16(BE16(stored + 12))};
    f.reservedField = BE16(stored + 14);
    // Copied as bytes because finderInfo is a raw 16-byte field in the caller's structure.
    std::memcpy(finderInfo, &f, sizeof f);
  } else {
    FileInfo f;
    f.fileType = BE32(stored);
    f.fileCreator = BE32(stored + 4);
    f.finderFlags = BE16(stored + 8);
    f.location = Point{SInt16(BE16(stored + 10)), SInt16(BE16(stored + 12))};
    f.reservedField = BE16(stored + 14);
    std::memcpy(finderInfo, &f, sizeof f);
  }
}

void EncodeFinderInfo(const UInt8* finderInfo, bool folder, UInt8* stored) {
  if (folder) {
    FolderInfo f;
    // The caller's bytes are copied into a typed structure before their fields are read.
    std::memcpy(&f, finderInfo, sizeof f);
    PutBE16(stored, UInt16(f.windowBounds.top));
    PutBE16(stored + 2, UInt16(f.windowBounds.left));
    PutBE16(stored + 4, UInt16(f.windowBounds.bottom));
    PutBE16(stored + 6, UInt16(f.windowBounds.right));
    PutBE16(stored + 8, f.finderFlags);
    PutBE16(stored + 10, UInt16(f.location.v));
    PutBE16(stored + 12, UInt16(f.location.h));
    PutBE16(stored + 14, f.reservedField);
  } else {
    FileInfo f;
    std::memcpy(&f, finderInfo, sizeof f);
    PutBE32(stored, f.fileType);
    PutBE32(stored + 4, f.fileCreator);
    PutBE16(stored + 8, f.finderFlags);
    PutBE16(stored + 10, UInt16(f.location.v));
    PutBE16(stored + 12, UInt16(f.location.h));
    PutBE16(stored + 14, f.reservedField);
  }
}

// The 32 stored bytes (Finder information, then the extended part); zeros
// when the item has none or the file system keeps no attributes.
void ReadStoredFinderInfo(const std::string& path, UInt8 stored[32]) {
  // Zeroed first so that a missing, unreadable or short attribute reads as all zeros.
  std::memset(stored, 0, 32);
  UInt8 buf[32];
  // lgetxattr reads a symbolic link's own attribute, never its target's.
  ssize_t n = lgetxattr(path.c_str(), kFinderInfoAttribute, buf, sizeof buf);
  // Fewer than 16 bytes, or an error (-1), leaves zeros. Between 16 and 32 bytes are copied, and
  // the rest stays zero.
  if (n >= 16) std::memcpy(stored, buf, size_t(n));
}

OSErr WriteStoredFinderInfo(const std::string& path, const UInt8 stored[32]) {
  bool empty = true;
  // All-zero information is stored by removing the attribute, so items with default values carry
  // none.
  for (int i = 0; i < 32; ++i) empty = empty && stored[i] == 0;
  int r = empty ? lremovexattr(path.c_str(), kFinderInfoAttribute)
                : lsetxattr(path.c_str(), kFinderInfoAttribute, stored, 32, 0);
  if (r == 0) return noErr;
  // Best effort: a file system (or a symbolic link) that keeps no such
  // attributes simply loses the information.
  if (errno == ENOTSUP || errno == ENODATA || errno == EPERM) return noErr;
  // Other failures, such as a read-only file system, are returned as statuses.
  return ErrnoToOSErr(errno);
}

// Checks the effective group first, then the supplementary groups.
bool InGroup(gid_t gid) {
  if (gid == getegid()) return true;
  // A first call with size 0 only asks how many groups there are. The second call may return
  // fewer, so its count is used.
  int n = getgroups(0, nullptr);
  if (n <= 0) return false;
  std::vector<gid_t> groups(static_cast<size_t>(n));
  n = getgroups(n, groups.data());
  for (int i = 0; i < n; ++i)
    if (groups[size_t(i)] == gid) return true;
  return false;
}

// Whether the effective user may read (4), write (2) or search (1) the item.
bool Allowed(const struct stat& st, int what) {
  // The superuser may always read, write and search folders. A regular file counts as searchable
  // (executable) only if some execute bit is set.
  if (geteuid() == 0) return what != 1 || (st.st_mode & 0111) != 0 || !S_ISREG(st.st_mode);
  // Exactly one permission triad is consulted: owner (shift 6), else group (3), else others (0).
  // For example, for mode 0604 and its owner, (0604>>6)&4 is nonzero, so reading is allowed. An
  // owner without a bit is refused even if others have it.
  int shift = st.st_uid == geteuid() ? 6 : InGroup(st.st_gid) ? 3 : 0;
  return ((st.st_mode >> shift) & what) != 0;
}

// Counts entries except "." and "..". A folder that cannot be opened counts as 0.
UInt32 CountItems(const std::string& path) {
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) return 0;
  UInt32 count = 0;
  while (struct dirent* e = readdir(dir)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) ++count;
  }
  closedir(dir);
  return count;
}

struct timespec CreationTime(const std::string& path, const struct stat& st) {
  struct statx sx;
  // Birth time is used only when statx reports it in stx_mask. The file system may leave it out.
  // AT_SYMLINK_NOFOLLOW keeps a link's own time.
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
    struct timespec ts;
    ts.tv_sec = sx.stx_btime.tv_sec;
    ts.tv_nsec = sx.stx_btime.tv_nsec;
    return ts;
  }
  // No birth time here: the earliest date the file system does keep.
  bool modFirst = st.st_mtim.tv_sec < st.st_ctim.tv_sec ||
                  (st.st_mtim.tv_sec == st.st_ctim.tv_sec && st.st_mtim.tv_nsec < st.st_ctim.tv_nsec);
  return modFirst ? st.st_mtim : st.st_ctim;
}

// Fails for the root, whose ParentPath is empty, and for a parent that cannot be read.
bool ParentStat(const std::string& path, struct stat* st) {
  std::string parent = ParentPath(path);
  return !parent.empty() && lstat(parent.c_str(), st) == 0;
}

}  // namespace

// Fills only the fields selected in which and leaves the rest of info untouched. Each folder it
// meets, and the parent of any item whose parent ID is asked for, is passed to NoteFolder.
void FillCatalogInfo(const std::string& path, const struct stat& st, FSCatalogInfoBitmap which,
                     FSCatalogInfo* info, const struct stat* parentSt) {
  bool folder = S_ISDIR(st.st_mode);
  if (folder) NoteFolder(path, st);
  if (which & kFSCatInfoTextEncoding) info->textEncodingHint = kTextEncodingUnicodeDefault;
  if (which & kFSCatInfoNodeFlags) info->nodeFlags = folder ? kFSNodeIsDirectoryMask : 0;
  if (which & kFSCatInfoVolume) info->volume = VolumeForDevice(st.st_dev);
  if (which & kFSCatInfoParentDirID) {
    struct stat own;
    // The parent is read here only when the caller has no parentSt to hand.
    if (parentSt == nullptr && ParentStat(path, &own)) parentSt = &own;
    // The root, and an item whose parent cannot be read, both report fsRtParID as their parent.
    if (path == "/" || parentSt == nullptr) {
      info->parentDirID = fsRtParID;
    } else {
      // Node IDs are inode numbers truncated to 32 bits, the same value FillSpec and
      // FSCreateDirectoryUnicode use.
      info->parentDirID = UInt32(parentSt->st_ino);
      if (S_ISDIR(parentSt->st_mode)) NoteFolder(ParentPath(path), *parentSt);
    }
  }
  if (which & kFSCatInfoNodeID) info->nodeID = UInt32(st.st_ino);
  if (which & kFSCatInfoSharingFlags) info->sharingFlags = 0;
  // The privilege bits are worked out once and shared by the three fields that use them.
  if (which & (kFSCatInfoUserPrivs | kFSCatInfoUserAccess | kFSCatInfoPermissions)) {
    UInt8 privileges = 0;
    if (!Allowed(st, 2)) privileges |= kioACUserNoMakeChangesMask;
    if (st.st_uid != geteuid()) privileges |= kioACUserNotOwnerMask;
    // A folder that cannot be searched hides both its folders and its files. One that cannot be
    // read hides only its files.
    if (folder && !Allowed(st, 1)) privileges |= kioACUserNoSeeFolderMask | kioACUserNoSeeFilesMask;
    if (folder && !Allowed(st, 4)) privileges |= kioACUserNoSeeFilesMask;
    if (which & (kFSCatInfoUserPrivs | kFSCatInfoUserAccess)) info->userPrivileges = privileges;
    if (which & kFSCatInfoPermissions) {
      FSPermissionInfo p{};
      p.userID = st.st_uid;
      p.groupID = st.st_gid;
      p.userAccess = privileges;
      // The whole st_mode, type bits included, fits in the 16-bit field.
      p.mode = UInt16(st.st_mode);
      std::memcpy(info->permissions, &p, sizeof p);
    }
  }
  if (which & kFSCatInfoCreateDate) info->createDate = DateFromTimespec(CreationTime(path, st));
  if (which & kFSCatInfoContentMod) info->contentModDate = DateFromTimespec(st.st_mtim);
  if (which & kFSCatInfoAttrMod) info->attributeModDate = DateFromTimespec(st.st_ctim);
  if (which & kFSCatInfoAccessDate) info->accessDate = DateFromTimespec(st.st_atim);
  // No backup date is kept, so it is always zero.
  if (which & kFSCatInfoBackupDate) info->backupDate = UTCDateTime{0, 0, 0};
  if (which & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) {
    UInt8 stored[32];
    ReadStoredFinderInfo(path, stored);
    if (which & kFSCatInfoFinderInfo) DecodeFinderInfo(stored, folder, info->finderInfo);
    // Bytes 16–31 are the extended information, handed back exactly as stored.
    if (which & kFSCatInfoFinderXInfo) std::memcpy(info->extFinderInfo, stored + 16, 16);
  }
  if (which & kFSCatInfoValence) info->valence = folder ? CountItems(path) : 0;
  if (which & kFSCatInfoDataSizes) {
    info->dataLogicalSize = folder ? 0 : UInt64(st.st_size);
    // st_blocks counts 512-byte units, so the physical size is whole blocks and can be less than
    // the logical size for sparse files.
    info->dataPhysicalSize = folder ? 0 : UInt64(st.st_blocks) * 512;
  }
  // Items have no resource fork here, so both sizes are always zero.
  if (which & kFSCatInfoRsrcSizes) info->rsrcLogicalSize = info->rsrcPhysicalSize = 0;
}

// The parent ID is the parent's inode number, or fsRtParID for the root. A parent that cannot be
// read gives fnfErr. The name must fit 63 MacRoman characters.
OSErr FillSpec(const std::string& path, const struct stat& st, FSSpec* spec, const struct stat* parentSt) {
  spec->vRefNum = VolumeForDevice(st.st_dev);
  if (path == "/") {
    spec->parID = fsRtParID;
  } else {
    struct stat own;
    if (parentSt == nullptr) {
      if (!ParentStat(path, &own)) return fnfErr;
      parentSt = &own;
    }
    spec->parID = SInt32(UInt32(parentSt->st_ino));
    if (S_ISDIR(parentSt->st_mode)) NoteFolder(ParentPath(path), *parentSt);
  }
  return NameToMacRoman(LastComponent(path), spec->name);
}

// Writes only the Finder information, the access and content-modification dates, and the
// permission bits. Any other bit in which is passed over. A failure in a later step leaves earlier
// steps applied.
OSErr ApplyCatalogInfo(const std::string& path, FSCatalogInfoBitmap which, const FSCatalogInfo* info) {
  // Nothing settable requested means the item is not even looked up.
  if (info == nullptr || (which & kFSCatInfoSettableInfo) == 0) return noErr;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return ErrnoToOSErr(errno);
  bool folder = S_ISDIR(st.st_mode);
  // Finder information first: the attribute needs write access, which new
  // permission bits may take away.
  if (which & (kFSCatInfoFinderInfo | kFSCatInfoFinderXInfo)) {
    UInt8 stored[32];
    // Read, modify, write: setting only one of the two 16-byte halves keeps the other as stored.
    ReadStoredFinderInfo(path, stored);
    if (which & kFSCatInfoFinderInfo) EncodeFinderInfo(info->finderInfo, folder, stored);
    if (which & kFSCatInfoFinderXInfo) std::memcpy(stored + 16, info->extFinderInfo, 16);
    OSErr err = WriteStoredFinderInfo(path, stored);
    if (err != noErr) return err;
  }
  if (which & (kFSCatInfoContentMod | kFSCatInfoAccessDate)) {
    struct timespec times[2];
    // UTIME_OMIT leaves whichever of the two times was not requested unchanged.
    times[0].tv_nsec = times[1].tv_nsec = UTIME_OMIT;
    times[0].tv_sec = times[1].tv_sec = 0;
    if (which & kFSCatInfoAccessDate) times[0] = TimespecFromDate(info->accessDate);
    if (which & kFSCatInfoContentMod) times[1] = TimespecFromDate(info->contentModDate);
    // AT_SYMLINK_NOFOLLOW sets a link's own times.
    if (utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return ErrnoToOSErr(errno);
  }
  // Skipped for symbolic links, since chmod would change the target.
  if ((which & kFSCatInfoPermissions) && !S_ISLNK(st.st_mode)) {
    FSPermissionInfo p;
    std::memcpy(&p, info->permissions, sizeof p);
    // Only the permission bits (07777) of p.mode are used, and chmod runs only when they differ
    // from the current ones.
    if ((mode_t(p.mode) & 07777) != (st.st_mode & 07777) && chmod(path.c_str(), mode_t(p.mode) & 07777) != 0)
      return ErrnoToOSErr(errno);
  }
  return noErr;
}

// ---------------------------------------------------------------------------
// Copying and removing trees

OSErr RemoveTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return ErrnoToOSErr(errno);
  if (!S_ISDIR(st.st_mode)) return unlink(path.c_str()) == 0 ? OSErr(noErr) : ErrnoToOSErr(errno);
  // The names are gathered before any recursion, so no directory stream stays open while entries
  // are removed.
  std::vector<std::string> names;
  if (DIR* dir = opendir(path.c_str())) {
    while (struct dirent* e = readdir(dir))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    closedir(dir);
  } else {
    return ErrnoToOSErr(errno);
  }
  for (const auto& name : names) {
    OSErr err = RemoveTree(JoinPath(path, name));
    // A child that vanished meanwhile counts as removed.
    if (err != noErr && err != fnfErr) return err;
  }
  return rmdir(path.c_str()) == 0 ? OSErr(noErr) : ErrnoToOSErr(errno);
}

namespace {

// The user attributes (Finder information and others) go with a copy, best effort.
void CopyAttributes(int from, int to) {
  // The first call only measures the list of attribute names. The second fills it.
  ssize_t size = flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<size_t>(size));
  size = flistxattr(from, names.data(), names.size());
  if (size <= 0) return;
  std::vector<char> value;
  // The list is a run of NUL-terminated names. strnlen keeps an unterminated last name within the
  // list.
  for (size_t i = 0; i < size_t(size);) {
    const char* name = names.data() + i;
    size_t len = strnlen(name, size_t(size) - i);
    i += len + 1;
    // Only user attributes are copied, including the Finder information.
    if (std::strncmp(name, "user.", 5) != 0) continue;
    ssize_t n = fgetxattr(from, name, nullptr, 0);
    if (n < 0) continue;
    // One spare byte, which also keeps the buffer non-empty for zero-length values. A value that
    // grew further since the size query makes fgetxattr fail, and it is skipped.
    value.resize(size_t(n) + 1);
    n = fgetxattr(from, name, value.data(), value.size());
    if (n >= 0) (void)fsetxattr(to, name, value.data(), size_t(n), 0);
  }
}

// Copies from the current offsets to the end of in. copy_file_range runs first, in chunks of at
// most 1 GiB. On the errors listed, it falls back for good to read and write, which continue from
// the offsets copy_file_range already advanced.
OSErr CopyData(int in, int out) {
  bool plain = false;
  for (;;) {
    if (!plain) {
      ssize_t n = copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
      if (n > 0) continue;
      if (n == 0) return noErr;
      if (errno == EINTR) continue;
      if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF) {
        plain = true;
        continue;
      }
      return ErrnoToOSErr(errno);
    }
    // A 256 KiB buffer, reused for every read.
    std::vector<char> buf(size_t(1) << 18);
    for (;;) {
      ssize_t n = read(in, buf.data(), buf.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return ErrnoToOSErr(errno);
      if (n == 0) return noErr;
      for (ssize_t done = 0; done < n;) {
        ssize_t w = write(out, buf.data() + done, size_t(n - done));
        if (w < 0 && errno == EINTR) continue;
        // A write that stores nothing is treated as a full disk, so the loop cannot spin.
        if (w <= 0) return ErrnoToOSErr(w < 0 ? errno : ENOSPC);
        done += w;
      }
    }
  }
}

// Copies src (whose lstat data is st) to dst, which must not exist. *made
// tells whether dst was created (and so is the caller's to remove on failure).
OSErr CopyTree(const std::string& src, const std::string& dst, const struct stat& st, bool* made) {
  *made = false;
  // Regular files are copied by content. Links, folders and everything else are handled below.
  if (S_ISREG(st.st_mode)) {
    // Checked again as it is opened: what took the file's place since (a
    // named pipe) must not hold the copy.
    int in = -1, e = 0;
    const OSStatus opened = FSOpenRegularFile(src.c_str(), O_RDONLY | O_NOFOLLOW, &in, nullptr, &e);
    // notAFileErr means the item at src is no longer a regular file. It is refused like the other
    // types at the end of this function.
    if (opened == notAFileErr) return ioErr;
    if (opened != noErr) return ErrnoToOSErr(e);
    // O_EXCL makes an existing dst fail with dupFNErr, and so it is never taken over. The copy
    // starts at 0600 and gets the source's bits only after its data is written.
    int out = open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
      int e = errno;
      close(in);
      return ErrnoToOSErr(e);
    }
    *made = true;
    OSErr err = CopyData(in, out);
    if (err == noErr) {
      CopyAttributes(in, out);
      // Access and modification times, in the order futimens expects, taken from the stat the
      // caller passed.
      struct timespec times[2] = {st.st_atim, st.st_mtim};
      if (fchmod(out, st.st_mode & 07777) != 0 || futimens(out, times) != 0) err = ErrnoToOSErr(errno);
    }
    close(in);
    // A failure at close can report delayed write errors. It is returned only if nothing failed
    // earlier.
    if (close(out) != 0 && err == noErr) err = ErrnoToOSErr(errno);
    return err;
  }
  if (S_ISLNK(st.st_mode)) {
    // Two bytes beyond st_size, so a target that fits shows n below the buffer size. For example,
    // st_size 10 gives a 12-byte buffer, and 10 returned bytes are terminated at index 10.
    std::vector<char> target(size_t(st.st_size) + 2);
    for (;;) {
      ssize_t n = readlink(src.c_str(), target.data(), target.size());
      if (n < 0) return ErrnoToOSErr(errno);
      if (size_t(n) < target.size()) {
        target[size_t(n)] = 0;
        break;
      }
      // A target that keeps growing past 1 MiB is given up on instead of doubling the buffer
      // without end.
      if (target.size() > (1u << 20)) return ioErr;
      target.resize(target.size() * 2);
    }
    if (symlink(target.data(), dst.c_str()) != 0) return ErrnoToOSErr(errno);
    *made = true;
    return noErr;
  }
  if (!S_ISDIR(st.st_mode)) return ioErr;  // devices, pipes and sockets are not copied
  // Created 0700 so the children can be added even when the source folder's mode would forbid it.
  // Its real mode is applied after the children.
  if (mkdir(dst.c_str(), 0700) != 0) return ErrnoToOSErr(errno);
  *made = true;
  std::vector<std::string> names;
  DIR* dir = opendir(src.c_str());
  // dst is already made, so a failure here leaves it for CopyWholeTree to remove.
  if (dir == nullptr) return ErrnoToOSErr(errno);
  while (struct dirent* e = readdir(dir))
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  closedir(dir);
  for (const auto& name : names) {
    std::string from = JoinPath(src, name);
    struct stat child;
    if (lstat(from.c_str(), &child) != 0) {
      if (errno == ENOENT) continue;  // gone meanwhile
      return ErrnoToOSErr(errno);
    }
    bool childMade;
    OSErr err = CopyTree(from, JoinPath(dst, name), child, &childMade);
    // The first failing child stops the copy. childMade is not needed, because the whole of dst is
    // removed from the top.
    if (err != noErr) return err;
  }
  // Attributes, mode and times are set only after all children exist, since adding entries would
  // change the folder's modification time. If either folder cannot be opened, these steps are
  // skipped without error.
  int in = open(src.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int out = open(dst.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  OSErr err = noErr;
  if (in >= 0 && out >= 0) {
    CopyAttributes(in, out);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (fchmod(out, st.st_mode & 07777) != 0 || futimens(out, times) != 0) err = ErrnoToOSErr(errno);
  }
  if (in >= 0) close(in);
  if (out >= 0) close(out);
  return err;
}

// CopyTree that leaves no half copy: what it made of dst goes again when it fails.
OSErr CopyWholeTree(const std::string& src, const std::string& dst, const struct stat& st) {
  // made is true only when this call created the top of dst. A dst that already existed (dupFNErr
  // from O_EXCL or mkdir) is never removed.
  bool made = false;
  OSErr err = CopyTree(src, dst, st, &made);
  if (err != noErr && made) (void)RemoveTree(dst);
  return err;
}

// rename() that never replaces an existing item.
int RenameNoReplace(const std::string& from, const std::string& to) {
  // Returns 0 or an errno value. RENAME_NOREPLACE refuses an existing destination atomically.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  int e = errno;
  struct stat a, b;
  // sameItem covers a destination that is the source under another spelling, such as a change of
  // case on a file system that ignores case.
  bool sameItem = lstat(from.c_str(), &a) == 0 && lstat(to.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
                  a.st_ino == b.st_ino;
  if (e == EEXIST && !sameItem) return EEXIST;
  // EINVAL and ENOSYS can mean that the flag is unsupported, so they fall through to the plain
  // rename. Other errors are returned as they are.
  if (e != EEXIST && e != EINVAL && e != ENOSYS) return e;
  // A file system without the flag, or a change of case on one that ignores case.
  if (e != EEXIST && lstat(to.c_str(), &b) == 0 && !sameItem) return EEXIST;
  // A plain rename. It is reached after the existence check, or for a rename onto the same item.
  return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// st is the item's own stat, the link's when the item is a symbolic link to a folder.
OSErr ResolveFolder(const FSRef* ref, std::string* path, struct stat* st) {
  OSErr err = ResolveRef(ref, path, st);
  if (err != noErr) return err;
  if (S_ISDIR(st->st_mode)) return noErr;
  // A folder reached through a symbolic link still holds items by name.
  struct stat target;
  // stat follows the link, so a link pointing at a folder is accepted as one.
  if (S_ISLNK(st->st_mode) && stat(path->c_str(), &target) == 0 && S_ISDIR(target.st_mode)) return noErr;
  return errFSNotAFolder;
}

OSErr ChildPath(const FSRef* parent, UniCharCount nameLength, const UniChar* name, std::string* child) {
  std::string folder, leaf;
  struct stat st;
  OSErr err = ResolveFolder(parent, &folder, &st);
  if (err != noErr) return err;
  err = NameFromUnicode(name, nameLength, &leaf);
  if (err != noErr) return err;
  *child = JoinPath(folder, leaf);
  return noErr;
}

// With ref null, this only checks that the path exists. st, when given, receives the lstat data.
OSErr RefAt(const std::string& path, FSRef* ref, struct stat* st = nullptr) {
  struct stat own;
  if (st == nullptr) st = &own;
  if (lstat(path.c_str(), st) != 0) return ErrnoToOSErr(errno);
  if (ref != nullptr) MakeRef(path, *st, ref);
  return noErr;
}

// The only option bit the file operations accept.
constexpr OptionBits kKnownFileOperationOptions = kFSFileOperationDoNotMoveAcrossVolumes;

// The destination path of a copy or move; dupFNErr when it is taken.
OSErr Destination(const std::string& src, const struct stat& srcSt, const FSRef* destDir, CFStringRef destName,
                  std::string* dst) {
  std::string folder;
  struct stat folderSt;
  OSErr err = ResolveFolder(destDir, &folder, &folderSt);
  if (err != noErr) return err;
  std::string name;
  if (destName != nullptr) {
    err = NameFromCFString(destName, &name);
    if (err != noErr) return err;
  } else {
    // The root has no last component to reuse, so it needs an explicit destName.
    if (src == "/") return paramErr;
    name = LastComponent(src);
  }
  // A folder cannot go into itself or below itself. For example, src /a with folder /a/b gives
  // badMovErr.
  if (S_ISDIR(srcSt.st_mode) && (folder == src || IsInside(folder, src))) return badMovErr;
  *dst = JoinPath(folder, name);
  // Same folder and same name. The copy and move bodies each decide what this means.
  if (*dst == src) return noErr;
  struct stat existing;
  // Any existing item, even a dangling link, takes the name.
  if (lstat(dst->c_str(), &existing) == 0) return dupFNErr;
  return noErr;
}

}  // namespace

}  // namespace files

// ---------------------------------------------------------------------------
// References, paths and comparison

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
  if (path == nullptr || ref == nullptr) return paramErr;
  std::string clean;
  // A path NormalizePath rejects is reported as not found.
  if (!NormalizePath(reinterpret_cast<const char*>(path), &clean)) return fnfErr;
  struct stat st;
  OSErr err = RefAt(clean, ref, &st);
  // Taken from lstat, so a link to a folder reports false.
  if (err == noErr && isDirectory != nullptr) *isDirectory = S_ISDIR(st.st_mode);
  return err;
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  if (path == nullptr) return paramErr;
  std::string p;
  struct stat st;
  OSErr err = ResolveRef(ref, &p, &st);
  if (err != noErr) return err;
  // Room is needed for the terminating NUL. For example, "/tmp" needs maxPathSize of at least 5.
  if (p.size() + 1 > maxPathSize) return paramErr;
  std::memcpy(path, p.c_str(), p.size() + 1);
  return noErr;
}

OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2) {
  // Refs to the same item hold the same identity, wherever it moved since.
  return CompareRefs(ref1, ref2);
}

// ---------------------------------------------------------------------------
// Catalog information

OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef) {
  // The fields are filled in order: catalog information, name, FSSpec, parent. A later failure
  // leaves earlier outputs filled.
  std::string path;
  struct stat st;
  OSErr err = ResolveRef(ref, &path, &st);
  if (err != noErr) return err;
  if (catalogInfo != nullptr) FillCatalogInfo(path, st, whichInfo, catalogInfo);
  if (outName != nullptr) {
    err = NameToUnicode(LastComponent(path), outName);
    if (err != noErr) return err;
  }
  if (fsSpec != nullptr) {
    err = FillSpec(path, st, fsSpec);
    if (err != noErr) return err;
  }
  if (parentRef != nullptr) {
    std::string parent = ParentPath(path);
    if (parent.empty()) {
      std::memset(parentRef->hidden, 0, sizeof parentRef->hidden);
      // parentRef is zeroed so it holds no stale reference.
      return fnfErr;  // the root has no parent
    }
    return RefAt(parent, parentRef);
  }
  return noErr;
}

OSErr FSSetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo) {
  // A null catalogInfo is an error here, whereas ApplyCatalogInfo alone would treat it as nothing
  // to do.
  if (catalogInfo == nullptr) return paramErr;
  std::string path;
  struct stat st;
  OSErr err = ResolveRef(ref, &path, &st);
  if (err != noErr) return err;
  return ApplyCatalogInfo(path, whichInfo, catalogInfo);
}

// Symbolic links are reported as alias files. folderFlag comes from lstat, so a link never counts
// as a folder.
OSErr FSIsAliasFile(const FSRef* fileRef, Boolean* aliasFileFlag, Boolean* folderFlag) {
  if (aliasFileFlag == nullptr || folderFlag == nullptr) return paramErr;
  std::string path;
  struct stat st;
  OSErr err = ResolveRef(fileRef, &path, &st);
  if (err != noErr) return err;
  *aliasFileFlag = S_ISLNK(st.st_mode);
  *folderFlag = S_ISDIR(st.st_mode);
  return noErr;
}

// ---------------------------------------------------------------------------
// Items by name

OSErr FSMakeFSRefUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                         TextEncoding textEncodingHint, FSRef* newRef) {
  if (newRef == nullptr) return paramErr;
  std::string child;
  OSErr err = ChildPath(parentRef, nameLength, name, &child);
  if (err != noErr) return err;
  // newRef comes only from an existing item, so a missing child gives fnfErr.
  return RefAt(child, newRef);
}

OSErr FSCreateFileUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                          FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                          FSSpec* newSpec) {
  std::string child;
  OSErr err = ChildPath(parentRef, nameLength, name, &child);
  if (err != noErr) return err;
  // O_EXCL makes an existing name give dupFNErr. The mode 0666 is further limited by the umask.
  int fd = open(child.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return ErrnoToOSErr(errno);
  close(fd);
  // If the catalog information cannot be applied, the new empty file stays in place.
  err = ApplyCatalogInfo(child, whichInfo, catalogInfo);
  if (err != noErr) return err;
  struct stat st;
  err = RefAt(child, newRef, &st);
  if (err == noErr && newSpec != nullptr) err = FillSpec(child, st, newSpec);
  return err;
}

OSErr FSCreateDirectoryUnicode(const FSRef* parentRef, UniCharCount nameLength, const UniChar* name,
                               FSCatalogInfoBitmap whichInfo, const FSCatalogInfo* catalogInfo, FSRef* newRef,
                               FSSpec* newSpec, UInt32* newDirID) {
  std::string child;
  OSErr err = ChildPath(parentRef, nameLength, name, &child);
  if (err != noErr) return err;
  // The mode 0777 is limited by the umask. An existing name gives dupFNErr.
  if (mkdir(child.c_str(), 0777) != 0) return ErrnoToOSErr(errno);
  err = ApplyCatalogInfo(child, whichInfo, catalogInfo);
  if (err != noErr) return err;
  struct stat st;
  err = RefAt(child, newRef, &st);
  if (err != noErr) return err;
  // The new folder goes to NoteFolder before its ID is handed out.
  NoteFolder(child, st);
  if (newDirID != nullptr) *newDirID = UInt32(st.st_ino);
  if (newSpec != nullptr) err = FillSpec(child, st, newSpec);
  return err;
}

OSErr FSDeleteObject(const FSRef* ref) {
  std::string path;
  struct stat st;
  OSErr err = ResolveRef(ref, &path, &st);
  if (err != noErr) return err;
  // Only empty folders are removed. Folders are not emptied first.
  if (S_ISDIR(st.st_mode)) {
    if (rmdir(path.c_str()) == 0) return noErr;
    // POSIX lets rmdir report a non-empty folder as EEXIST or ENOTEMPTY. Both become fBsyErr.
    return errno == EEXIST ? OSErr(fBsyErr) : ErrnoToOSErr(errno);
  }
  // A symbolic link is removed itself, not its target.
  return unlink(path.c_str()) == 0 ? OSErr(noErr) : ErrnoToOSErr(errno);
}

OSErr FSRenameUnicode(const FSRef* ref, UniCharCount nameLength, const UniChar* name,
                      TextEncoding textEncodingHint, FSRef* newRef) {
  std::string path, leaf;
  struct stat st;
  OSErr err = ResolveRef(ref, &path, &st);
  if (err != noErr) return err;
  // The root has no parent to rename it within.
  if (path == "/") return paramErr;
  err = NameFromUnicode(name, nameLength, &leaf);
  if (err != noErr) return err;
  std::string target = JoinPath(ParentPath(path), leaf);
  // Renaming to the current name does nothing and succeeds.
  if (target != path) {
    int e = 0;
    // The rename runs as the callback of RegistryMove. Its errno is captured in e, and 0 means
    // success.
    RegistryMove(path, target, [&] { return (e = RenameNoReplace(path, target)) == 0; });
    if (e != 0) return ErrnoToOSErr(e);
  }
  return newRef != nullptr ? RefAt(target, newRef) : OSErr(noErr);
}

OSErr FSMoveObject(const FSRef* ref, const FSRef* destDirectory, FSRef* newRef) {
  std::string path, folder;
  struct stat st, folderSt;
  OSErr err = ResolveRef(ref, &path, &st);
  if (err != noErr) return err;
  err = ResolveFolder(destDirectory, &folder, &folderSt);
  if (err != noErr) return err;
  // Refuses to move the root, or to move a folder into itself or below itself.
  if (path == "/" || folder == path || IsInside(folder, path)) return badMovErr;
  std::string target = JoinPath(folder, LastComponent(path));
  if (target != path) {
    int e = 0;
    RegistryMove(path, target, [&] { return (e = RenameNoReplace(path, target)) == 0; });
    // rename gives EINVAL when a folder would end up inside itself.
    if (e == EINVAL) return badMovErr;
    if (e != 0) return ErrnoToOSErr(e);
  }
  return newRef != nullptr ? RefAt(target, newRef) : OSErr(noErr);
}

OSErr FSExchangeObjects(const FSRef* ref, const FSRef* destRef) {
  std::string a, b;
  struct stat sa, sb;
  OSErr err = ResolveRef(ref, &a, &sa);
  if (err == noErr) err = ResolveRef(destRef, &b, &sb);
  if (err != noErr) return err;
  // Only regular files are exchanged. Two refs to one file need no work.
  if (!S_ISREG(sa.st_mode) || !S_ISREG(sb.st_mode)) return notAFileErr;
  if (a == b) return noErr;
  if (sa.st_dev != sb.st_dev) return diffVolErr;
  // RENAME_EXCHANGE swaps the two names atomically.
  if (renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return noErr;
  if (errno != EINVAL && errno != ENOSYS) return ErrnoToOSErr(errno);
  // No atomic exchange on this file system: three renames, undone on failure.
  std::string temp = a + ".exchange-" + std::to_string(getpid());
  // No-replace, so an existing item at the temporary name is never overwritten.
  if (int e = RenameNoReplace(a, temp); e != 0) return ErrnoToOSErr(e);
  // If b cannot take a's name, a goes back from the temporary name.
  if (rename(b.c_str(), a.c_str()) != 0) {
    int e = errno;
    (void)rename(temp.c_str(), a.c_str());
    return ErrnoToOSErr(e);
  }
  // If the old a cannot take b's name, both earlier renames are undone in reverse order.
  if (rename(temp.c_str(), b.c_str()) != 0) {
    int e = errno;
    (void)rename(a.c_str(), b.c_str());
    (void)rename(temp.c_str(), a.c_str());
    return ErrnoToOSErr(e);
  }
  return noErr;
}

namespace {

// A copy or move of source into destDir (under destName when given): the
// root itself cannot be moved; body(src, dst, st) does the work between the
// paths of the object and of where it goes, then target (when given) is made
// to name the result.
template <typename Body>
OSStatus FileOperation(const FSRef* source, const FSRef* destDir, CFStringRef destName, FSRef* target,
                       OptionBits options, bool moving, Body body) {
  // Any option bit other than the known one is refused before anything is looked up.
  if (options & ~kKnownFileOperationOptions) return paramErr;
  std::string src, dst;
  struct stat st;
  OSErr err = ResolveRef(source, &src, &st);
  if (err != noErr) return err;
  // The root can be the source of a copy (with a destName), but never of a move.
  if (moving && src == "/") return badMovErr;
  err = Destination(src, st, destDir, destName, &dst);
  // body runs only when the destination is free, or is the source's own path.
  if (err == noErr) err = body(src, dst, st);
  if (err != noErr) return err;
  // target is made from dst only after the body succeeded.
  return target != nullptr ? RefAt(dst, target) : OSErr(noErr);
}

}  // namespace

OSStatus FSCopyObjectSync(const FSRef* source, const FSRef* destDir, CFStringRef destName, FSRef* target,
                          OptionBits options) {
  return FileOperation(source, destDir, destName, target, options, false,
                       [](const std::string& src, const std::string& dst, const struct stat& st) -> OSErr {
                         // Copying an item onto its own path is reported as a duplicate name.
                         if (dst == src) return dupFNErr;
                         return CopyWholeTree(src, dst, st);
                       });
}

OSStatus FSMoveObjectSync(const FSRef* source, const FSRef* destDir, CFStringRef destName, FSRef* target,
                          OptionBits options) {
  return FileOperation(
      source, destDir, destName, target, options, true,
      [&](const std::string& src, const std::string& dst, const struct stat& st) -> OSErr {
        // Moving an item onto its own path succeeds without change.
        if (dst == src) return noErr;
        int e = 0;
        RegistryMove(src, dst, [&] { return (e = RenameNoReplace(src, dst)) == 0; });
        // EXDEV means a different file system, so the move becomes a whole copy and then a removal
        // of the source.
        if (e == EXDEV) {
          if (options & kFSFileOperationDoNotMoveAcrossVolumes) return diffVolErr;
          OSErr err = CopyWholeTree(src, dst, st);
          if (err != noErr) return err;
          // The copy is complete (made outside the registry's lock: it may be
          // long); a source that cannot be removed entirely is reported, and
          // both stay.
          RegistryMove(src, dst, [&] { return (err = RemoveTree(src)) == noErr; });
          return err;
        }
        // rename gives EINVAL when a folder would move into itself.
        if (e == EINVAL) return badMovErr;
        return e != 0 ? ErrnoToOSErr(e) : OSErr(noErr);
      });
}

// ---------------------------------------------------------------------------
// FSSpec

OSErr FSMakeFSSpec(FSVolumeRefNum vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec) {
  if (spec == nullptr) return paramErr;
  std::string folder;
  // vRefNum and dirID must name a folder FolderForNode knows, otherwise dirNFErr.
  if (!FolderForNode(vRefNum, UInt32(dirID), &folder)) return dirNFErr;
  struct stat st;
  // With no name, the FSSpec describes the folder itself.
  if (fileName == nullptr || fileName[0] == 0) {
    if (lstat(folder.c_str(), &st) != 0) return ErrnoToOSErr(errno);
    return FillSpec(folder, st, spec);
  }
  std::string name;
  OSErr err = NameFromMacRoman(fileName, &name);
  if (err != noErr) return err;
  // The length byte is checked after conversion, so a bad name reports bdNamErr either way.
  if (fileName[0] > 63) return bdNamErr;
  std::string path = JoinPath(folder, name);
  if (lstat(path.c_str(), &st) == 0) return FillSpec(path, st, spec);
  // Only "not found" leads to the partial FSSpec below. Other errors are returned.
  if (errno != ENOENT) return ErrnoToOSErr(errno);
  // Not there: the FSSpec is still good for creating the item.
  spec->vRefNum = vRefNum;
  spec->parID = dirID;
  // Copies the length byte and the characters unchanged.
  std::memcpy(spec->name, fileName, size_t(fileName[0]) + 1);
  // The caller gets fnfErr together with a filled FSSpec it can use to create the item.
  return fnfErr;
}

OSErr FSpMakeFSRef(const FSSpec* source, FSRef* newRef) {
  if (source == nullptr || newRef == nullptr) return paramErr;
  // A parent ID of fsRtParID means the root, whatever the name says.
  if (source->parID == fsRtParID) return RefAt("/", newRef);
  std::string folder;
  if (!FolderForNode(source->vRefNum, UInt32(source->parID), &folder)) return dirNFErr;
  // An empty name or one longer than 63 characters is rejected before conversion.
  if (source->name[0] == 0 || source->name[0] > 63) return bdNamErr;
  std::string name;
  OSErr err = NameFromMacRoman(source->name, &name);
  if (err != noErr) return err;
  return RefAt(JoinPath(folder, name), newRef);
}
