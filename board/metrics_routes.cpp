/*
 * Answers the monitoring port's requests: each goes through route, and its status is then counted
 * in the board's metrics when there are any.
 */
#include "metrics_routes.h"

HttpAnswer MetricsRoutes::answer(const HttpRequest& request)
{
    HttpAnswer a = route(request);
    if (m_board.metrics) {
        // A path other than /healthz counts as metrics, so a 404 for /x does too. Counting follows
        // route, so a scrape's text is built before its own answer is counted.
        m_board.metrics->answered(request.path == "/healthz" ? BoardMetrics::ROUTE_HEALTH : BoardMetrics::ROUTE_METRICS,
                                  a.status);
    }
    return a;
}

HttpAnswer MetricsRoutes::route(const HttpRequest& request)
{
    if (request.method != "GET") {
        HttpAnswer a(405, "text/plain; charset=utf-8", "only GET here\n");
        a.set("Allow", "GET");
        return a;
    }
    if (request.path == "/metrics") {
        HttpAnswer a(200, "text/plain; version=0.0.4; charset=utf-8", m_board.metricsText());
        a.set("Cache-Control", "no-store");
        return a;
    }
    if (request.path == "/healthz") {
        return m_board.health(request);
    }
    return HttpAnswer(404, "text/plain; charset=utf-8", "not found: this port serves /metrics and /healthz\n");
}

HttpAnswer MetricsRoutes::unread(const HttpRequest&, Unread)
{
    // Too large and too slow get the same answer, as bodyRule's default limit of 0 admits no body.
    HttpAnswer a(413, "text/plain; charset=utf-8", "no request here has a body\n");
    a.close = true;
    return a;
}
