#pragma once
// The picture as the kitty graphics protocol's commands: one image of id 1, sent whole, then,
// in a terminal that edits images (kitty itself), edited in place a band of rows at a time (the
// animation protocol's edit of its first frame), which is far less than a new image each time.
// The pixels travel as RGB, compressed with zlib, in chunks of base64. An edit is always one
// command of one chunk: kitty 0.26 takes the later chunks of an edit for a new image of their
// own. The terminal is asked never to answer (q=2) and to leave the cursor where it is (C=1).
#include <cstdint>
#include <string>
#include <string_view>

namespace whirl {

constexpr std::string_view kittyImageRemoval = "\x1b_Ga=d,d=I,i=1,q=2\x1b\\";

// The whole image of width x height RGB pixels, shown over columns x rows cells at the cursor,
// replacing any image before it.
void appendKittyImage(std::string& out, const std::uint8_t* rgb, int width, int height, int columns, int rows);
// Rows top .. top + height - 1 of the image anew, in as many edits as their chunks need; they
// show once appendKittyShow follows.
void appendKittyEdit(std::string& out, const std::uint8_t* rgb, int width, int top, int height);
void appendKittyShow(std::string& out);

}  // namespace whirl
