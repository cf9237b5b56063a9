// The GUI library of the stand-in; its classes live in the files beside this one.
#include <QtGlobal>
