#pragma once

class QCoreApplication;

namespace korvel
{

// SIGTERM and SIGINT end the event loop as the close button would, so that everything is torn down in
// order: the history writes what it holds and merges its journal into the file. Installed once per
// process.
void endOnSignals(QCoreApplication &app);

} // namespace korvel
