// What tests replace or read of the link preview fetch; the program itself never calls these.
#pragma once

namespace tovren::link_preview {

struct PreviewNetwork;

// Replaces the network for every later fetch in the process.
void set_preview_network(PreviewNetwork network);

}  // namespace tovren::link_preview
