// Closing the overlay layers: an animated close marks the layer as closing, its frame draws the
// exit, and 140 ms later its state is dropped; with reduced motion the layer goes at once. Opening a
// layer again during its exit cancels the pending close.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

namespace tovren::ui {

struct RootState;
class RootUpdate;

inline constexpr std::chrono::milliseconds layer_close_delay{140};

// The layers whose close is their family's own step (it resets more than the layer's flag). The
// family registers its closer when its handlers are linked in; a layer without one closes as nothing.
enum class LayerCloser : std::uint8_t { SettingsWindow, Verification, SpaceDialog };  // SpaceDialog stays last
using LayerCloseStep = void (*)(RootUpdate&);
// Returns true, so a family can register from the initializer of a constant.
bool register_layer_closer(LayerCloser layer, LayerCloseStep close);

// Whether a layer closes with an exit animation (the twelve dismissible layers).
bool has_animated_close(std::string_view layer_id);
bool is_layer_closing(const RootState& root, std::string_view layer_id);
// The reduced-motion flag the theme was given: the appearance choice, else the system's.
bool reduce_motion_in_effect(const RootState& root);

// The animated close of a layer; ignored while that layer already closes. With reduced motion the
// layer is closed in this step and nothing is recorded.
void dismiss_popup_layer(RootUpdate& u, std::string_view layer_id);
// Drops the layer's state now, without animation.
void close_layer_now(RootUpdate& u, std::string_view layer_id);
// The step the delayed task runs: closes the layer only when its close is still this generation.
void finish_layer_close(RootUpdate& u, std::string_view layer_id, std::uint64_t generation);
// An opener's first step: a layer reopened during its exit stays open.
void cancel_layer_close(RootState& root, std::string_view layer_id);
// Leaving the account: every pending close is forgotten, so running timers do nothing.
void clear_closing_layers(RootState& root);

}  // namespace tovren::ui
