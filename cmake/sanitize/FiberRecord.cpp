// Sanitizer builds only. They build Boost.Context's fibers in its ucontext
// form, whose stack switches are announced to AddressSanitizer. Debian's
// Boost.Context library is built in the assembly form and so lacks the one
// out-of-line member of that form: the running fiber's record of the thread,
// which starts as the record of the thread's own stack.
#include <boost/context/fiber.hpp>

#if !defined(BOOST_USE_UCONTEXT)
#error "built only together with BOOST_USE_UCONTEXT"
#endif

namespace boost::context::detail {

fiber_activation_record*& fiber_activation_record::current() noexcept {
    thread_local fiber_activation_record threadStack;
    thread_local fiber_activation_record* running = &threadStack;
    return running;
}

} // namespace boost::context::detail
