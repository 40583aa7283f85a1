#pragma once

// The board's second listener (--metrics-listen HOST:PORT), for its
// operator's monitoring: GET /metrics and GET /healthz, nothing else. It takes
// no body, and never serves the board's pages: the public port never serves
// the metrics.

#include "board_server.h"
#include "http_server.h"

class MetricsRoutes : public HttpRoutes {
public:
    explicit MetricsRoutes(BoardServer& board) : m_board(board) {}

    BodyRule bodyRule(const HttpRequest&) override { return {}; }
    HttpAnswer answer(const HttpRequest& request) override;
    HttpAnswer unread(const HttpRequest& head, Unread why) override;

private:
    HttpAnswer route(const HttpRequest& request);

    BoardServer& m_board;
};
