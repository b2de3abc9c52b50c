# Sourced by the scripts that boot a systemd container on an overlay: powers the container
# (process $nspawn) off, unmounts the overlay ($merged) and removes the scratch folder ($scratch).
container_cleanup() {
  if [ -n "$nspawn" ] && kill -0 "$nspawn" 2>/dev/null; then
    kill -TERM "$nspawn"  # powers the container off
    for _ in $(seq 100); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.2; done
    kill -KILL "$nspawn" 2>/dev/null || true
  fi
  mountpoint -q "$merged" && umount "$merged"
  rm -rf "$scratch"
}
