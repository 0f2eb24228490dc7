// The one queue every upload of the program goes through: Publish, Upload
// of project rows, the upload after a save, the editor's Upload button and
// files dropped on the FTP pane.
//
// Uploads to one server (its host, port and user) run a few at a time, two
// by default, and each connection logs in once and then carries one file
// after the other. A server that refuses another connection (421 before
// the login) lowers the number for the rest of the run; the refused file
// waits and goes over a connection that works, or, when none runs, a
// moment later. A login the server denies (530) ends the server's waiting
// files with the same error instead of trying each of them.
//
// The caller's callback hears of its upload as of a stream (TFTPUnit.h):
// kind 1 once, when the login for it is done, kinds 3, and one
// kind 2 or 4 at the end; the stream it is given is the one running then
// (nil for a file that failed while it waited).
#pragma once

#include <string>

#include "TFTPUnit.h"

// An upload's handle: never reused within a run; 0 for none.
typedef UInt32 FTPUploadID;

struct FTPUploadRequest {
  std::string folderURL;  // the folder URL as the FTP classes take it ("ftp://host:port/www/css/")
  FSRef file{};           // the local file; it goes under its own name
  Str255 user, password;
  bool createFolders = false;  // folders of the path that the server lacks are made
  FTPStreamNotificationCallback callback = nullptr;
  void* data = nullptr;
};

// Queues the upload; it starts at once when its server has a connection to
// spare. 0 when there is no such local file or the URL is none.
FTPUploadID FTPQueueUpload(const FTPUploadRequest& request);
// Ends the upload, waiting or running, without a word to its callback;
// answers the callback's data (for the caller to free), nil for an upload
// that has ended.
void* FTPCancelUpload(FTPUploadID id);
// Whether the upload waits or runs.
Boolean FTPUploadPending(FTPUploadID id);
// The stream of a running upload; nil while it waits or once it ended.
TFTPStream* FTPUploadStream(FTPUploadID id);

// The connections a server is given at most (two, or fewer once it refused
// more), by the server part of a folder URL; for tests and the benchmark.
int FTPUploadConnections(const std::string& folderURL, const Str255& user);
