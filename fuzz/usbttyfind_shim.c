/*
 * usbttyfind's own source, compiled into its fuzz target unchanged: main
 * becomes a function, and the calls that end the process or hold on to
 * memory, patterns and files go to the target (usbttyfind.cpp), which
 * turns an exit into a return to its caller and releases whatever the
 * program still held at that moment. Every other call the program makes is
 * listed in CMakeLists.txt; the build checks the compiled object against
 * both lists (checkcalls.cmake), so a new call cannot slip past them.
 */
#define main usbttyfind_main
#define exit usbttyfind_exit
#define err usbttyfind_err
#define errx usbttyfind_errx
#define malloc usbttyfind_malloc
#define free usbttyfind_free
#define scandir usbttyfind_scandir
#define regcomp usbttyfind_regcomp
#define regfree usbttyfind_regfree
#define fopen usbttyfind_fopen
#define fclose usbttyfind_fclose
#define puts usbttyfind_puts

#include "usbttyfind.c"
