// Uploads of project files to their FTP server: the folder a file goes to,
// the start of its stream and the texts a running upload shows.
#pragma once

#include <string>

#include "FTPUploadQueue.h"
#include "PreferenceUtilities.h"
#include "TFTPUnit.h"

// The FTP URL of the folder a file uploads to: the server's root folder,
// then the folder under it (UTF-8, of any length; may be empty) that
// TProject::FileDestination gives.
std::string FileUploadFolderURL(const FTPServerInfo& server, const std::string& folder);

// Queues the upload of file into that folder with the server's login (the
// program's one upload queue); it reports to callback with data. 0 when it
// cannot be queued (nothing is left to free); remote is the folder URL
// either way. With createFolders the folders of the path that the server
// lacks are made.
FTPUploadID StartFileUpload(const FTPServerInfo& server, const std::string& folder, const FSRef& file,
                            FTPStreamNotificationCallback callback, void* data, std::string& remote,
                            bool createFolders = false);

class TPreferenceHandler;
// The server of a project file: its own "FileInfoServer" (info may be nil),
// else the project's "ProjectServer"; false for none ("None") or a name no
// saved server has.
Boolean ProjectFileServer(TPreferenceHandler* project, TPreferenceHandler* info, FTPServerInfo& server);

// A saved file uploads when its preview mode is "Server", or "Default" (or
// none) in a project whose mode is "Server".
Boolean UploadsOnSave(const Str255& fileMode, const Str255& projectMode);

// "Transfered 57%" for a ratio of 57.9 (the whole part of the percentage).
Str255 UploadProgressText(float percent);

// The message of a failed upload, naming the file (stream: the failed one,
// for how much of it was sent; may be nil).
Str255 UploadErrorMessage(const Str63& name, CFStreamError error, TFTPStream* stream = nullptr);
