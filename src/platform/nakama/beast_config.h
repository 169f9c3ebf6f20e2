#pragma once
// Boost.Beast and Asio configuration, included before any of their headers. It matches the
// configuration of the embedded hub, which links into the same program, so that both agree
// on every inline definition of those libraries.
#ifndef BOOST_BEAST_USE_STD_STRING_VIEW
#define BOOST_BEAST_USE_STD_STRING_VIEW
#endif
#ifndef BOOST_ASIO_NO_DEPRECATED
#define BOOST_ASIO_NO_DEPRECATED
#endif
