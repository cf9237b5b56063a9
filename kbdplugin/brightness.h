#ifndef BRIGHTNESS_H
#define BRIGHTNESS_H

class QString;

// Switches a LED-class device on ("255\n") or off ("0\n") through its
// brightness file. The file is opened at the first write and stays open in
// `fd` (-1 while not open) for the writes that follow. Returns false when
// the path is null or empty, the file cannot be opened or the write fails;
// a file that could not be opened is tried again at the next write.
bool writeBrightness(const QString &path, int &fd, bool on);

#endif // BRIGHTNESS_H
