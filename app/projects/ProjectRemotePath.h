// Where a project file goes on its FTP server: one rule, used by every way a
// file is sent (Publish, Upload of rows, upload on save, the editor's Upload
// button) and by every place that shows the address (File Info, previews
// through the server).
//
// A file goes into the server's root folder, then into its own folder
// there: its setting "FileInfoDirectory" when it has one, else its folder in
// the project's tree; under its own whole name. Nothing a project or a
// settings file holds may take a file out of the root folder.
#pragma once

#include <string>

#include "PreferenceUtilities.h"

// The folder under the server's root folder (rootFolder, UTF-8) where a
// file goes: its "FileInfoDirectory" (directory, UTF-8) when not empty, else
// its folder in the project's tree (treeFolder, names joined by "/"). The
// result has its names joined by one "/" and no "/" at either end; "" is the
// root folder itself. A directory that begins with "/" is a path from the
// login folder, as earlier settings hold it ("/www/" is the root folder
// "www" itself, "/www/shop" its folder "shop"); any other is taken inside
// the root folder. "." names go, ".." goes up one folder.
// False, with the reason (a sentence), when the folder would leave the root
// folder (a ".." too many, an absolute path elsewhere) or holds a control
// character.
bool RemoteFolderFor(const std::string& rootFolder, const std::string& directory, const std::string& treeFolder,
                     std::string& folder, std::string& reason);

// Whether a server takes the name as the name of one file: false, with the
// reason, for an empty name, "." or "..", or a name holding "/" or a control
// character.
bool RemoteNameAllowed(const std::string& name, std::string& reason);

// The path of a file on the server as the user knows it: "/", the root
// folder, the folder and the name, one "/" between them.
// (The record's root folder is Mac Roman.)
std::string RemoteFilePath(const FTPServerInfo& server, const std::string& folder, const std::string& name);
