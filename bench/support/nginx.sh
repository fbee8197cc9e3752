# Sourced by the benchmarks that compare the server with nginx.
#   start_nginx DIR TYPES SERVER   writes DIR/nginx.conf (two workers, no
#   access log, temporary files in DIR, the MIME types and the server block
#   given) and starts nginx in the foreground of a background job; NPID is
#   its process.
start_nginx() {
  cat > "$1/nginx.conf" <<CONF
worker_processes 2;
daemon off;
error_log $1/error.log;
pid $1/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $1; proxy_temp_path $1; fastcgi_temp_path $1;
  uwsgi_temp_path $1; scgi_temp_path $1;
  types { $2 }
  $3
}
CONF
  nginx -c "$1/nginx.conf" & NPID=$!
}
