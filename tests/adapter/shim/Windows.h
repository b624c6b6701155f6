#pragma once
// The client library's Client.h names Windows handle types; nothing here opens one.
typedef void* HANDLE;
