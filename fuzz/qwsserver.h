// The keyboard targets run inside a QWS server process, as the handler does
// on the panel.
#pragma once

namespace fuzz {

// Makes the process a QWS server (a QApplication of type GuiServer), once;
// it lives until the process ends.
void startQwsServer();

} // namespace fuzz
