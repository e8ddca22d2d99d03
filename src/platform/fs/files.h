#pragma once
// Files that other programs read and write: where a file may go, which waiting
// file comes first, writing a file whole or not at all, reading one with
// bounded memory, and an advisory lock. Order files, stored documents, the
// item log and the exports all go through here. QtCore only. One header per
// concern; this one includes them all for callers.
//
// Invariants a change must keep:
// - a file is only ever written or looked for directly inside its folder: a
//   name holding a path separator, or "." / "..", is refused;
// - a file another program may be reading appears whole or not at all: it is
//   written under a hidden temporary name (a leading "."), synced, renamed
//   into place, and its folder synced (SaveFile; writeFileDurably and the
//   controller's createIn/renameIn without replacing anything);
// - every creation, write, sync, rename and removal passes the fault seam
//   (Faults), so tests make any of them fail without root;
// - a write never follows a symbolic link another user may have planted, at
//   the file's name or on the way to its folder, and is made relative to the
//   folder it checked (Folder).

#include "platform/fs/durable.h"
#include "platform/fs/faults.h"
#include "platform/fs/folderfiles.h"
#include "platform/fs/links.h"
#include "platform/fs/locks.h"
#include "platform/fs/paths.h"
#include "platform/fs/privatefile.h"
#include "platform/fs/reading.h"
#include "platform/fs/wildcards.h"
