export const chatRoutes = [];
