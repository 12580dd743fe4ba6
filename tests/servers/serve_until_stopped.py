"""The stand-ins' common main loop: announce readiness, serve until SIGTERM or SIGINT."""

import signal
import threading


def serve_until_stopped(server):
    def stop(signum, frame):
        threading.Thread(target=server.shutdown, daemon=True).start()

    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    print("ready", flush=True)
    try:
        server.serve_forever(poll_interval=0.2)
    finally:
        server.server_close()
    return 0
