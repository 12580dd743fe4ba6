// Supabase settings of the sign-in pages.
//
// 1. Copy this file to supabase-config.js (kept out of version control).
// 2. Fill in your project's values. In the Supabase console open your
//    project, then Settings → API: "Project URL" goes into `url`,
//    the "anon/public key" into `anonKey`.
//
// The anon key may be used in page code: it grants only what your
// project's row-level security policies allow.

export const SUPABASE_CONFIG = {
  url: 'https://your-project-ref.supabase.co',
  anonKey: 'your-anon-public-key',
};
