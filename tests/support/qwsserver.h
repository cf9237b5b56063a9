#ifndef TEST_SUPPORT_QWSSERVER_H
#define TEST_SUPPORT_QWSSERVER_H

// The keyboard handler, its plug-in and the key map loader run inside a QWS
// server process, as on the panel: the tests, the benchmarks and the fuzz
// targets make their process one here.

#include <QApplication>

#include <memory>

// A QApplication of type GuiServer named `name`, the one of this process.
// The caller decides how long it lives: it must outlive every handler.
std::unique_ptr<QApplication> makeQwsServer(const char *name);

#endif
