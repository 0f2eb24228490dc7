// Internal to the property lists: what the reader and writer files share
// with CFPropertyList.cpp.
#pragma once

#include <string>
#include <vector>

#include "CFPropertyList.h"
#include "CFStringInternal.h"

// Defined in CFPropertyList.cpp, or in the reader or writer of the format.
CFStringRef __CFPListMakeString(__CFUniChars&& units, CFOptionFlags options);
CFDataRef __CFPListMakeData(const UInt8* bytes, size_t length, CFOptionFlags options);
// The containers take over the references of their items, which are released
// whether or not the container is made.
CFTypeRef __CFPListMakeArray(const CFTypeRef* values, size_t count, CFOptionFlags options);
CFTypeRef __CFPListMakeDictionary(const CFTypeRef* keys, const CFTypeRef* values, size_t count,
                                  CFOptionFlags options);
CFTypeRef __CFPListMakeArray(std::vector<CFTypeRef>& values, CFOptionFlags options);
CFTypeRef __CFPListMakeDictionary(std::vector<CFTypeRef>& keys, std::vector<CFTypeRef>& values,
                                  CFOptionFlags options);
CFPropertyListRef __CFPListReadXML(const UInt8* bytes, size_t length, CFOptionFlags options, std::string& error);
CFPropertyListRef __CFPListReadBinary(const UInt8* bytes, size_t length, CFOptionFlags options,
                                      std::string& error);
bool __CFPListWriteXML(CFPropertyListRef plist, std::string& out);
