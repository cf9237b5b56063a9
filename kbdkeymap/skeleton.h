#ifndef KBDKEYMAP_SKELETON_H
#define KBDKEYMAP_SKELETON_H

// The key map that `learn --skeleton` writes on standard output, entry by
// entry as keys are pressed: a whole key map that `check` accepts as it
// stands, closed also when a signal ends the tool.

// Writes the root's start tag.
void beginSkeleton();

// Writes the entry of one scancode: a <modifier> for a shift, control, alt
// or meta key, a <key> with the obvious Qt key (and character) for any
// other named scancode, a comment for a code that has no name.
void writeSkeletonEntry(int code);

// Writes the root's end tag.
void endSkeleton();

#endif // KBDKEYMAP_SKELETON_H
