#pragma once

#include <functional>
#include <string>

// The steps of a press after the dialog: unpack the chosen package, delete
// the members the new one does not take, make a PARAM.SFO from the name that
// `readName` gives at that step, pack the package anew in place and delete
// the packer's inputs, writing one status line per step.
//
// No tool's word is taken alone: the file must be a package before anything
// runs, the unpacked members must be the package's own, and the packed
// package must hold exactly what the packer was given, or the package is put
// back as it was from a copy kept until then. A path or name the tools cannot
// be given, another press in the same working folder, or a step that fails
// ends the rebuild with a line on standard error; once a tool has run, an
// ended rebuild deletes the working files. Returns whether every step ran.
bool rebuildPackage(const std::u16string& chosenPath,
                    const std::function<std::u16string()>& readName);
