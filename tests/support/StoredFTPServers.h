// The FTP servers the program reads from its preferences ("FTPServers").
#pragma once

#include "CFArray.h"
#include "PreferenceUtilities.h"
#include "TPreferencesUnit.h"

// PREFS's list of servers holds SERVER alone.
inline void StoreOneFTPServer(TPreferenceHandler* prefs, const FTPServerInfo& server) {
  CFDataRef data = CreateFTPServerData(server);
  CFArrayRef servers = CFArrayCreate(nullptr, reinterpret_cast<const void**>(&data), 1, &kCFTypeArrayCallBacks);
  prefs->SetTypeValue("FTPServers", servers);
  CFRelease(servers);
  CFRelease(data);
}
