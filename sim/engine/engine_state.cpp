/*
 * Gives a holder of heap-allocated state value semantics: a copy gets its own T, while a move
 * hands the pointer over and leaves the source empty.
 */
#include "sim/engine/engine_state.h"

#include "sim/world.h"

namespace sim {

template <class T>
EngineState<T>::EngineState() : state_(std::make_unique<T>()) {}

template <class T>
EngineState<T>::EngineState(const EngineState& other)
    : state_(other.state_ ? std::make_unique<T>(*other.state_) : nullptr) {}

template <class T>
EngineState<T>::EngineState(EngineState&& other) noexcept = default;

template <class T>
EngineState<T>& EngineState<T>::operator=(const EngineState& other) {
  if (this == &other) return *this;
  // An empty source, such as a moved-from holder, empties this one too.
  if (!other.state_) {
    state_.reset();
  } else if (state_) {
    *state_ = *other.state_;
  } else {
    state_ = std::make_unique<T>(*other.state_);
  }
  return *this;
}

template <class T>
EngineState<T>& EngineState<T>::operator=(EngineState&& other) noexcept = default;

template <class T>
EngineState<T>::~EngineState() = default;

// The member definitions are visible only here, so another T needs its own line.
template class EngineState<engine::UnitState>;
template class EngineState<engine::WorldState>;

}  // namespace sim
