#pragma once

#include <cstddef>
#include <limits>
#include <memory>

// Online statistic for one change in the mean of a series with AR(1) noise of known
// autocorrelation rho, on the one-step residuals r_i = x_(i+1) - rho x_i (unit innovation
// variance). Candidate change positions tau (counted in residuals) live in four pruned lists; the
// statistic is the largest doubled log-likelihood ratio over the candidates that survive.
//
// Callers own the state through a std::unique_ptr: it starts null and is allocated by the first
// update.

namespace changepoint {

// Candidate tau: residuals 1..tau have mean phi u, residual tau+1 (the transition) mean v - rho u,
// residuals tau+2.. mean phi v, with phi = 1 - rho. Its log-likelihood
// Q(u, v) = -1/2 sum (s r_i - mean_i)^2 over the residuals seen so far (s the side's sign) is the
// quadratic -h u^2 / 2 - l v^2 / 2 + rho u v + a u + b v + q0 with
//   h = tau phi^2 + rho^2,  l = (n - tau - 1) phi^2 + 1,  q0 = -(sum of squared residuals) / 2,
//   a = phi S_tau - rho r_(tau+1),  b = r_(tau+1) + phi (S_n - S_(tau+1))
// (S the signed residual sums), so a candidate is known from tau, a and b - phi S_n; q0 is common
// to every candidate and to the no-change fit, and cancels from the statistic. A side's pruning
// key is 2 (b - r_n) / ((n - 1 - tau) phi^2), clamped at 0: twice the phi-weighted mean level of
// the residuals after tau, the newest left out.
//
// Every value below carries sign +1; a side's signed values are its sign times these, exactly.

// A candidate as one side keeps it.
struct AR1FocusPiece {
  double tau;        // an integer, exact as a double
  double b_base;     // b - phi S_n = r_(tau+1) - phi S_(tau+1)
  double bound_num;  // pruning key as last computed, with the side's sign:
  double bound_den;  // bound_num / bound_den, bound_num >= 0 and bound_den >= 0
};

// A candidate held by at least one side. The maximum of its quadratic does not depend on the
// sign, so each candidate is evaluated once for all sides.
struct AR1FocusCandidate {
  double tau;
  double a;  // phi S_tau - rho r_(tau+1)
  double b_base;
  long long holders;  // how many sides keep it
};

// A list in contiguous storage that starts in room the state provides and moves to the heap only
// when it outgrows that room. Records are plain values; the list is pinned to its state.
template <class T>
class AR1FocusList {
 public:
  AR1FocusList(T* room, std::size_t capacity) : data_(room), capacity_(capacity) {}
  AR1FocusList(const AR1FocusList&) = delete;
  AR1FocusList& operator=(const AR1FocusList&) = delete;

  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  T const* begin() const { return data_; }
  T const* end() const { return data_ + size_; }
  T* data() { return data_; }
  T const* data() const { return data_; }
  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T& back() { return data_[size_ - 1]; }
  T& operator[](std::size_t i) { return data_[i]; }
  T const& operator[](std::size_t i) const { return data_[i]; }

  // Adds a record at the end and returns it for the caller to fill.
  T& push() {
    if (size_ == capacity_) grow();
    return data_[size_++];
  }
  void truncate(std::size_t size) { size_ = size; }
  void clear() { size_ = 0; }

 private:
  void grow() {
    std::unique_ptr<T[]> bigger(new T[2 * capacity_]);
    for (std::size_t i = 0; i < size_; ++i) bigger[i] = data_[i];
    heap_ = std::move(bigger);
    data_ = heap_.get();
    capacity_ *= 2;
  }

  T* data_;
  std::size_t size_ = 0;
  std::size_t capacity_;
  std::unique_ptr<T[]> heap_;  // the storage once the room is outgrown
};

constexpr std::size_t kNoneReleased = static_cast<std::size_t>(-1);

// Room for this many records per list is part of the state, so that short series allocate only
// when the state is made, and once.
constexpr std::size_t kAR1FocusRoom = 32;

// Sides in their fixed order: (rising, sign) = (set, +1), (clear, +1), (set, -1), (clear, -1).
struct AR1FocusSide {
  AR1FocusList<AR1FocusPiece> pieces;  // oldest first
};

struct AR1FocusState {
  double rho;
  double one_minus_rho;
  long long n_obs = 0;
  long long n_res = 0;
  double prev_x = 0.0;
  double sum_e = 0.0;
  double recent[3] = {0.0, 0.0, 0.0};  // the last three residuals, oldest first
  int n_recent = 0;
  // position of the oldest candidate no side keeps any more (kNoneReleased if none); such
  // candidates are swept out before the next evaluation
  std::size_t first_released = kNoneReleased;
  // An upper bound on the gain of every judged candidate with tau <= covered_tau, kept valid as
  // residuals arrive: a candidate's gain is RSS0 - RSS1, and one more residual raises RSS1 by at
  // least 0 and RSS0 by exactly (n / (n + 1)) (r - S_n / n)^2, which is added here.
  double gain_bound = -std::numeric_limits<double>::infinity();
  double covered_tau = 0.0;
  AR1FocusList<AR1FocusCandidate> candidates;  // every tau some side keeps, increasing
  AR1FocusSide sides[4];

  explicit AR1FocusState(double rho);

 private:
  // the lists' initial storage, after the fields every update reads
  AR1FocusCandidate candidate_room_[kAR1FocusRoom];
  AR1FocusPiece piece_room_[4][kAR1FocusRoom];
};

// Feeds observation x. A null `state` is allocated for `rho` (later calls ignore `rho`), so that
// a test created but never fed holds none of the state's 5 kilobytes of list storage. `out` is -1
// until four observations have been fed, then the statistic.
void update_ar1_focus_state(double x, double rho, std::unique_ptr<AR1FocusState>& state,
                            double& out);

// The two halves of an update, for callers that do not need the value after every observation:
// advance_ar1_focus_state feeds x (pruning included) and ar1_focus_value returns what the update
// would have written to `out`. ar1_focus_within(state, c) tells whether that value is at most
// c >= 0; it evaluates only the candidates judged since its last call while the state's gain
// bound settles the question, and every candidate otherwise (then resetting the bound). A null
// state has seen no observation.
void advance_ar1_focus_state(double x, double rho, std::unique_ptr<AR1FocusState>& state);
double ar1_focus_value(AR1FocusState const* state);
bool ar1_focus_within(AR1FocusState* state, double threshold);

}  // namespace changepoint
