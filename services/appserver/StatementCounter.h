// A connection that counts the row-changing statements each outermost transaction runs and tells a watcher
// after every one. The daemon's test-only setting uses it to stop the process in the middle of an apply, so
// that a test can show that a document is saved whole or not at all.
#pragma once

#include "services/db/Database.h"

#include <functional>
#include <memory>

// Called after the n-th row-changing statement (n from 1) of the transaction in progress.
using TStatementWatcher = std::function<void(Int64 n)>;

// Wraps connection; every call passes through unchanged.
std::unique_ptr<DbConnection> WatchStatements(std::unique_ptr<DbConnection> connection, TStatementWatcher watcher);
