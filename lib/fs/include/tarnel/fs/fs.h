#pragma once
// The whole file-system layer.

#include "tarnel/fs/checks.h"
#include "tarnel/fs/copy.h"
#include "tarnel/fs/directory.h"
#include "tarnel/fs/fs_error.h"
#include "tarnel/fs/output.h"
#include "tarnel/fs/stamp.h"
#include "tarnel/fs/tree.h"
#include "tarnel/fs/tree_source.h"
#include "tarnel/fs/walk.h"
