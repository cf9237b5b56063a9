#ifndef QCONFIG_H
#define QCONFIG_H

// Build configuration of the Qt 4.8 stand-in.
//
// QT_BUILD_KEY names the build in Qt's form "<architecture> <system>
// <compiler> <configuration>". Plug-ins carry the key of the Qt they were
// built against, and the plug-in loader refuses those whose key differs from
// its own. The architecture follows the compiler's target, so an ARM build
// of the stand-in says "arm" like the panel's Qt.

#if defined(__arm__)
#  define QT_BUILD_KEY_ARCH "arm"
#elif defined(__x86_64__)
#  define QT_BUILD_KEY_ARCH "x86_64"
#elif defined(__i386__)
#  define QT_BUILD_KEY_ARCH "i386"
#elif defined(__aarch64__)
#  define QT_BUILD_KEY_ARCH "aarch64"
#elif defined(__mips__)
#  define QT_BUILD_KEY_ARCH "mips"
#elif defined(__powerpc__)
#  define QT_BUILD_KEY_ARCH "powerpc"
#else
#  define QT_BUILD_KEY_ARCH "generic"
#endif

#define QT_BUILD_KEY QT_BUILD_KEY_ARCH " linux g++-4 full-config"

#endif
